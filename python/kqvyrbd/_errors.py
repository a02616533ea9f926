"""Status codes as Python exceptions and warnings.

A negative code raises a StatusError (BoardNotFound and InvalidParameter for the two
codes that programs most often handle); a positive code is a warning: the call did its
work, returns its result and reports the code through the ``warnings`` module.
"""

from __future__ import annotations

import os
import sys
import warnings
from pathlib import Path
from types import FrameType

from kqvyrbd._status import BOARD_NOT_FOUND, INVALID_PARAMETER, status_meaning, status_name


def describe(code: int) -> str:
    """``-410019 kVyrStatusBoardNotFound (no board ...)``, or the code as the driver's."""
    name = status_name(code)
    if name is not None:
        return f"{code} {name} ({status_meaning(code)})"
    kind = "an error" if code < 0 else "a warning"
    return f"{code} ({kind} reported by the board's driver)"


class StatusError(Exception):
    """A call answered an error code.

    ``code`` is the status; ``name`` and ``meaning`` are the library's words for it, None
    for a code of the board's driver; ``function`` is the library function that answered.
    """

    def __init__(self, code: int, function: str = "", detail: str | None = None) -> None:
        super().__init__(code, function, detail)
        self.code = code
        self.name = status_name(code)
        self.meaning = status_meaning(code)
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


class StatusWarning(UserWarning):
    """A call did its work and answered a warning code (positive)."""

    def __init__(self, code: int, function: str = "") -> None:
        super().__init__(code, function)
        self.code = code
        self.name = status_name(code)
        self.meaning = status_meaning(code)
        self.function = function

    def __str__(self) -> str:
        text = describe(self.code)
        return f"{self.function}: {text}" if self.function else text


_ERRORS: dict[int, type[StatusError]] = {
    BOARD_NOT_FOUND: BoardNotFound,
    INVALID_PARAMETER: InvalidParameter,
}


def error_for(code: int, function: str = "", detail: str | None = None) -> StatusError:
    """The exception of error ``code``: its own class where it has one."""
    return _ERRORS.get(code, StatusError)(code, function, detail)


_PACKAGE_DIRECTORY = str(Path(__file__).resolve().parent) + os.sep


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
