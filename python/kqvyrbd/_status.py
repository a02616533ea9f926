"""The status codes that the library raises itself, with its names and meanings, and those
of the simulated boards' driver.

This module needs no library: names can be looked up before any board is opened. The
library's own codes (STATUS_CODES) are the same with every board. Any other code comes from
the board's driver and is passed on unchanged: the simulated boards' driver answers the
codes of SIMULATED_DRIVER_CODES (420000 to 420999 either way, apart from the library's),
which a real board's driver does not send; for a real board only its driver's documentation
says what a code means.
"""

from __future__ import annotations

# typing for annotations only: `import kqvyrbd` does not import it (a test checks what the
# import imports).
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Final


class StatusCode(tuple):  # type: ignore[type-arg]
    """One code of the library: its value, its name and one line saying what it means.

    A named tuple (code, name, meaning), written out: typing.NamedTuple and
    collections.namedtuple would cost the import more than the package's own work.
    """

    __slots__ = ()
    _fields = ("code", "name", "meaning")

    def __new__(cls, code: int, name: str, meaning: str) -> StatusCode:
        return tuple.__new__(cls, (code, name, meaning))

    def __getnewargs__(self) -> tuple[int, str, str]:
        return self.code, self.name, self.meaning

    def __repr__(self) -> str:
        return f"StatusCode(code={self.code!r}, name={self.name!r}, meaning={self.meaning!r})"

    def _asdict(self) -> dict[str, object]:
        return dict(zip(self._fields, self))

    @property
    def code(self) -> int:
        """The status code."""
        return self[0]

    @property
    def name(self) -> str:
        """Its name: "kVyrStatusBoardNotFound"."""
        return self[1]

    @property
    def meaning(self) -> str:
        """One line saying what it means."""
        return self[2]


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

# The simulated boards' driver (base/driver/driverStatus.h; a test compares the two).
SIMULATED_DRIVER_CODES: Final[tuple[StatusCode, ...]] = (
    StatusCode(
        -420001,
        "kDriverStatusAddressOutOfRange",
        "address or length outside the board's memory",
    ),
    StatusCode(-420002, "kDriverStatusMisaligned", "address not aligned as the operation requires"),
    StatusCode(
        -420003, "kDriverStatusKeyRefused", "key refused: the digest does not match the board's key"
    ),
    StatusCode(-420004, "kDriverStatusReadOnlyRegister", "register is read-only"),
    StatusCode(-420005, "kDriverStatusNoSuchChannel", "no such sensor channel"),
    StatusCode(-420006, "kDriverStatusNullBuffer", "null buffer address"),
    StatusCode(
        -420007,
        "kDriverStatusBufferNotAccessible",
        "buffer not accessible in the calling process",
    ),
    StatusCode(
        -420008,
        "kDriverStatusThermalShutdown",
        "board in thermal shutdown: reconfigure it",
    ),
    StatusCode(-420009, "kDriverStatusThresholdOutOfRange", "shutdown threshold above 120"),
    StatusCode(-420010, "kDriverStatusBadImageHeader", "bad image header (magic, length or size)"),
    StatusCode(-420011, "kDriverStatusImageChecksumMismatch", "image checksum mismatch"),
    StatusCode(
        -420012,
        "kDriverStatusFlashVerifyFailed",
        "flash verify failed: the area was not erased",
    ),
    StatusCode(-420013, "kDriverStatusStreamFull", "byte stream full: the data does not fit"),
    StatusCode(-420014, "kDriverStatusTooManyStreams", "too many byte streams hold data"),
    StatusCode(
        -420015,
        "kDriverStatusStorageFault",
        "storage fault: the board could not keep the change; it holds what it held before",
    ),
    StatusCode(
        420100,
        "kDriverStatusTemperatureAboveThreshold",
        "temperature above the shutdown threshold",
    ),
    StatusCode(420101, "kDriverStatusStreamEmpty", "byte stream empty: nothing was read"),
)

SUCCESS: Final = 0
FREQUENCY_OUT_OF_RANGE: Final = -410011
INVALID_PARAMETER: Final = -52005
BOARD_NOT_FOUND: Final = -410019

_BY_CODE: Final[dict[int, StatusCode]] = {entry.code: entry for entry in STATUS_CODES}
_SIMULATED_BY_CODE: Final[dict[int, StatusCode]] = {
    entry.code: entry for entry in SIMULATED_DRIVER_CODES
}


def _entry(code: int) -> StatusCode | None:
    return _BY_CODE.get(code) or _SIMULATED_BY_CODE.get(code)


def status_name(code: int) -> str | None:
    """The name of ``code``: the library's ("kVyrStatusBoardNotFound"), else the simulated
    driver's ("kDriverStatusKeyRefused" for -420003, see status_source), else None."""
    entry = _entry(code)
    return entry.name if entry is not None else None


def status_meaning(code: int) -> str | None:
    """One line saying what ``code`` means, found as status_name finds its name, or None."""
    entry = _entry(code)
    return entry.meaning if entry is not None else None


def status_source(code: int) -> str:
    """Who answers ``code``: "library" for the library's own codes, "simulated driver" for
    a code of the simulated boards' driver (a real board's driver does not send them), and
    "driver" for any other code, whose meaning only the board's driver documents."""
    if code in _BY_CODE:
        return "library"
    return "simulated driver" if code in _SIMULATED_BY_CODE else "driver"


def is_error(code: int) -> bool:
    """True for an error: a negative code."""
    return code < 0


def is_warning(code: int) -> bool:
    """True for a warning: a positive code, whose call did its work."""
    return code > 0
