"""Python interface to kqVyrBDu, the user-mode library of the PCI Express FPGA board.

    import kqvyrbd
    board = kqvyrbd.Board(1)                  # or kqvyrbd.Board.by_serial(serial)
    print(board.read_temperature(0))
    board.write_sdram(0x1000, b"data", key)
    data = board.read_sdram(0x1000, 4)

Every library function that works on a board is a method of Board. Errors raise
StatusError (BoardNotFound, InvalidParameter, ...); warnings are reported as StatusWarning
through the ``warnings`` module. The library is found through KQVYRBD_LIBRARY, beside this
package, or by the system's loader, at the first call.
"""

from kqvyrbd._board import Board
from kqvyrbd._errors import BoardNotFound, InvalidParameter, StatusError, StatusWarning
from kqvyrbd._library import LibraryNotFound
from kqvyrbd._status import (
    STATUS_CODES,
    StatusCode,
    is_error,
    is_warning,
    status_meaning,
    status_name,
)

__version__ = "1.0.0"

__all__ = [
    "Board",
    "BoardNotFound",
    "InvalidParameter",
    "LibraryNotFound",
    "STATUS_CODES",
    "StatusCode",
    "StatusError",
    "StatusWarning",
    "is_error",
    "is_warning",
    "status_meaning",
    "status_name",
]
