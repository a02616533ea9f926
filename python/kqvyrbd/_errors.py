"""Status codes as Python exceptions and warnings.

A negative code raises a StatusError (BoardNotFound and InvalidParameter for the two
codes that programs most often handle, FrequencyOutOfRange with the reading that came with
it); a positive code is a warning: the call did its work, returns its result and reports
the code through the ``warnings`` module, at every call (the package appends an "always"
filter for StatusWarning, behind any filter that the application sets).
"""

from __future__ import annotations

import os
import sys
import warnings

from kqvyrbd._status import (
    BOARD_NOT_FOUND,
    FREQUENCY_OUT_OF_RANGE,
    INVALID_PARAMETER,
    status_meaning,
    status_name,
    status_source,
)

TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import FrameType


def describe(code: int) -> str:
    """``-410019 kVyrStatusBoardNotFound (no board ...)``, or the code as the driver's."""
    name = status_name(code)
    if name is not None and status_source(code) == "library":
        return f"{code} {name} ({status_meaning(code)})"
    if name is not None:
        return f"{code} {name} (the simulated boards' driver: {status_meaning(code)})"
    kind = "an error" if code < 0 else "a warning"
    return f"{code} ({kind} reported by the board's driver)"


class StatusError(Exception):
    """A call answered an error code.

    ``code`` is the status; ``name`` and ``meaning`` are the library's words for it, or
    the simulated driver's (``source`` says which: status_source), None for another code of
    the board's driver; ``function`` is the library function that answered.
    """

    def __init__(self, code: int, function: str = "", detail: str | None = None) -> None:
        super().__init__(code, function, detail)
        self.code = code
        self.name = status_name(code)
        self.meaning = status_meaning(code)
        self.source = status_source(code)
        self.function = function
        self.detail = detail

    def __str__(self) -> str:
        text = describe(self.code)
        if self.detail:
            text = f"{text}: {self.detail}"
        return f"{self.function}: {text}" if self.function else text


class BoardNotFound(StatusError, LookupError):
    """No board has the requested RIN or serial number (-410019)."""


class InvalidParameter(StatusError, ValueError):
    """An argument was refused (-52005), by the library or before the call by this package."""


class FrequencyOutOfRange(StatusError):
    """A frequency counter's reading lies outside its valid range (-410011).

    The reading came with the code: ``frequency`` (Hz) and ``detected``.
    """

    def __init__(
        self,
        code: int = FREQUENCY_OUT_OF_RANGE,
        function: str = "",
        detail: str | None = None,
        frequency: int = 0,
        detected: bool = False,
    ) -> None:
        super().__init__(code, function, detail)
        self.args = (code, function, detail, frequency, detected)
        self.frequency = frequency
        self.detected = detected

    def __str__(self) -> str:
        return f"{super().__str__()}: {self.frequency} Hz"


class StatusWarning(UserWarning):
    """A call did its work and answered a warning code (positive)."""

    def __init__(self, code: int, function: str = "") -> None:
        super().__init__(code, function)
        self.code = code
        self.name = status_name(code)
        self.meaning = status_meaning(code)
        self.source = status_source(code)
        self.function = function

    def __str__(self) -> str:
        text = describe(self.code)
        return f"{self.function}: {text}" if self.function else text


_ERRORS: dict[int, type[StatusError]] = {
    BOARD_NOT_FOUND: BoardNotFound,
    INVALID_PARAMETER: InvalidParameter,
    FREQUENCY_OUT_OF_RANGE: FrequencyOutOfRange,
}

# Every warning of a call is shown, also the same one from the same line in a loop; an
# application's own filters (and -W) come first.
warnings.filterwarnings("always", category=StatusWarning, append=True)


def error_for(code: int, function: str = "", detail: str | None = None) -> StatusError:
    """The exception of error ``code``: its own class where it has one."""
    return _ERRORS.get(code, StatusError)(code, function, detail)


# os.path rather than pathlib, which `import kqvyrbd` would otherwise import.
_PACKAGE_DIRECTORY = os.path.dirname(os.path.realpath(__file__)) + os.sep


def _first_frame_outside_package() -> int:
    # The stack level of the application's line that called into the package, for a
    # warning that points there rather than at the package's own code.
    frame: FrameType | None = sys._getframe(1)
    level = 1
    while frame is not None and frame.f_code.co_filename.startswith(_PACKAGE_DIRECTORY):
        frame = frame.f_back
        level += 1
    return level


def check(code: int, function: str) -> None:
    """Raises for an error code and warns for a warning code; success passes."""
    if code < 0:
        raise error_for(code, function)
    if code > 0:
        warnings.warn(StatusWarning(code, function), stacklevel=_first_frame_outside_package())
