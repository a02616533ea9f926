"""Python interface to kqVyrBDu, the user-mode library of the PCI Express FPGA board.

    import kqvyrbd
    board = kqvyrbd.Board(1)                  # or kqvyrbd.Board.by_serial(serial)
    print(board.read_temperature(0))
    board.write_sdram(0x1000, b"data", key)
    data = board.read_sdram(0x1000, 4)

Every library function that works on a board is a method of Board. Errors raise
StatusError (BoardNotFound, InvalidParameter, FrequencyOutOfRange with its reading, ...);
warnings are reported as StatusWarning through the ``warnings`` module, at every call. The
library is found through KQVYRBD_LIBRARY, beside this package, or by the system's loader,
at the first call.

Status codes: status_name(code) and status_meaning(code) give the library's words for its
own codes (STATUS_CODES) and those of the simulated boards' driver (SIMULATED_DRIVER_CODES,
-420003 "kDriverStatusKeyRefused", ...), which a real board's driver does not send;
status_source(code) says which of the two a code is, or "driver" for any other.

Simulated boards: with KQVYRBD_SIMULATE=N in the environment (before the first call) the
library gives N boards in memory, RIN 1 to N; with KQVYRBD_SIM_DIR=DIR boards kept in DIR,
shared with ``kqvyrbd --sim-dir DIR``. Their default key is "kqvyrbd-simulated-board"
(KQVYRBD_SIM_KEY sets another). kqvyrbd.testing gives tests scripted faults on them and a
pytest plugin (see its documentation).

Python 3.10 or later: the package uses nothing newer (a test parses it as 3.10).
"""

from kqvyrbd._board import Board
from kqvyrbd._errors import (
    BoardNotFound,
    FrequencyOutOfRange,
    InvalidParameter,
    StatusError,
    StatusWarning,
)
from kqvyrbd._library import LibraryNotFound
from kqvyrbd._status import (
    SIMULATED_DRIVER_CODES,
    STATUS_CODES,
    StatusCode,
    is_error,
    is_warning,
    status_meaning,
    status_name,
    status_source,
)

__version__ = "1.0.0"

__all__ = [
    "Board",
    "BoardNotFound",
    "FrequencyOutOfRange",
    "InvalidParameter",
    "LibraryNotFound",
    "SIMULATED_DRIVER_CODES",
    "STATUS_CODES",
    "StatusCode",
    "StatusError",
    "StatusWarning",
    "is_error",
    "is_warning",
    "status_meaning",
    "status_name",
    "status_source",
]
