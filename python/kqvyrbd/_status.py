"""The status codes that the library raises itself, with its names and meanings.

This module needs no library: names can be looked up before any board is opened. A code
that is not listed comes from the board's driver; only the driver's documentation says
what it means.
"""

from __future__ import annotations

from typing import Final, NamedTuple


class StatusCode(NamedTuple):
    """One code of the library: its value, its name and one line saying what it means."""

    code: int
    name: str
    meaning: str


STATUS_CODES: Final[tuple[StatusCode, ...]] = (
    StatusCode(0, "success", "success"),
    StatusCode(-52000, "kOrvoStatusOutOfMemory", "not enough memory or system resources"),
    StatusCode(-52002, "kOrvoStatusNotSupported", "the operation is not supported"),
    StatusCode(
        -52003,
        "kOrvoStatusGeneralFailure",
        "a device or system failure, or a system error that has no code of its own",
    ),
    StatusCode(-52005, "kOrvoStatusInvalidParameter", "an invalid parameter"),
    StatusCode(-52006, "kOrvoStatusNotFound", "the object does not exist"),
    StatusCode(-52007, "kOrvoStatusTimeout", "a time-out ran out"),
    StatusCode(-52008, "kOrvoStatusInternalError", "an internal error of the system"),
    StatusCode(-52009, "kOrvoStatusAccessDenied", "access denied"),
    StatusCode(-52010, "kOrvoStatusNotReady", "the device is not ready"),
    StatusCode(52011, "kOrvoStatusAsyncIoPending", "warning: the system left a request pending"),
    StatusCode(-52012, "kOrvoStatusEndOfData", "end of data reached"),
    StatusCode(-52013, "kOrvoStatusAlreadyExists", "the object already exists"),
    StatusCode(-52019, "kOrvoStatusBufferTooSmall", "a buffer is too small for the data"),
    StatusCode(-52020, "kOrvoStatusDeviceRemoved", "the device has been removed"),
    StatusCode(-52021, "kOrvoStatusInsufficientPower", "not enough power for the operation"),
    StatusCode(-52031, "kOrvoStatusBusy", "the device or resource is busy"),
    StatusCode(
        -410011,
        "kVyrStatusFrequencyOutOfRange",
        "the FPGA frequency counter reading is outside its valid range",
    ),
    StatusCode(
        -410019, "kVyrStatusBoardNotFound", "no board has the requested RIN or serial number"
    ),
)

SUCCESS: Final = 0
INVALID_PARAMETER: Final = -52005
BOARD_NOT_FOUND: Final = -410019

_BY_CODE: Final[dict[int, StatusCode]] = {entry.code: entry for entry in STATUS_CODES}


def status_name(code: int) -> str | None:
    """The library's name of ``code`` ("kVyrStatusBoardNotFound"), or None for a driver's code."""
    entry = _BY_CODE.get(code)
    return entry.name if entry is not None else None


def status_meaning(code: int) -> str | None:
    """One line saying what ``code`` means, or None for a code of the board's driver."""
    entry = _BY_CODE.get(code)
    return entry.meaning if entry is not None else None


def is_error(code: int) -> bool:
    """True for an error: a negative code."""
    return code < 0


def is_warning(code: int) -> bool:
    """True for a warning: a positive code, whose call did its work."""
    return code > 0
