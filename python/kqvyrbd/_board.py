"""One board, by its RIN, and a method for each of the library's board functions."""

from __future__ import annotations

import ctypes

from kqvyrbd._buffers import Exported, new_bytes
from kqvyrbd._errors import FrequencyOutOfRange, InvalidParameter, check
from kqvyrbd._library import library
from kqvyrbd._shown import shown
from kqvyrbd._status import FREQUENCY_OUT_OF_RANGE, INVALID_PARAMETER

# typing and collections.abc for annotations only: `import kqvyrbd` does not import them (a
# test checks what the import imports).
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable
    from typing import Any, TypeVar

    Buffer = Any  # any object with the buffer protocol: bytes, bytearray, memoryview, ndarray
    _Method = TypeVar("_Method", bound=Callable[..., Any])
Key = str | bytes


def _unsigned(value: int, bits: int, what: str, function: str) -> int:
    # ctypes would cut a wider integer silently, so every number is checked first.
    if not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {shown(type(value).__name__)}")
    if not 0 <= value < (1 << bits):
        # A huge number is cut, as any outside value in a message.
        raise InvalidParameter(
            INVALID_PARAMETER,
            function,
            f"{what} {shown(_digits(value))} is outside 0..{(1 << bits) - 1}",
        )
    return value


def _digits(value: int) -> str:
    # Beyond a few thousand digits str() refuses (and takes long): such a number is shown by
    # its size.
    if value.bit_length() > 4096:
        return f"{'-' if value < 0 else ''}(a number of {value.bit_length()} bits)"
    return str(value)


def _key(key: Key, function: str) -> bytes:
    # The key goes to the library as a C string and nowhere else; errors name its type or
    # fault, never its text.
    if isinstance(key, str):
        encoded, position = _utf8(key)
        if encoded is None:
            # Raised outside the handler: the encoder's error, which holds the whole key,
            # is neither the cause nor the context of this one.
            raise InvalidParameter(
                INVALID_PARAMETER,
                function,
                f"the key cannot be sent as UTF-8 (character {position} is a lone surrogate)",
            )
        key = encoded
    elif not isinstance(key, bytes):
        raise TypeError(f"key must be str or bytes, not {shown(type(key).__name__)}")
    if b"\0" in key:
        raise InvalidParameter(INVALID_PARAMETER, function, "the key contains a NUL character")
    return key


def _utf8(key: str) -> tuple[bytes | None, int]:
    # The key's bytes, or None and the position of the first character UTF-8 cannot encode.
    try:
        return key.encode("utf-8"), -1
    except UnicodeEncodeError as failure:
        return None, failure.start


def _raises(
    key: bool = False, buffer: str = "", frequency: bool = False, by: str = "RIN"
) -> Callable[[_Method], _Method]:
    # Appends the Raises section to a method's docstring: the same exceptions for every
    # call, with those of its key, its buffer and its reading.
    def document(method: _Method) -> _Method:
        lines = [
            f"StatusError: the call answered an error code (BoardNotFound: no board has this "
            f"{by}; InvalidParameter: the library or the driver refused an argument; the "
            "driver's own codes keep theirs).",
        ]
        if frequency:
            lines.append(
                "FrequencyOutOfRange: the reading lies outside 2000..333330000 Hz; it is the "
                "exception's ``frequency`` (and ``detected``)."
            )
        refused = ["a number outside its C type"]
        wrong = ["a number that is not an int"]
        if key:
            refused.append("a key with a NUL or a character that UTF-8 cannot encode")
            wrong.append("a key that is neither str nor bytes")
        lines.append(f"InvalidParameter: before the call, {'; '.join(refused)}.")
        lines.append(f"TypeError: before the call, {'; '.join(wrong)}.")
        if buffer:
            writable = "a writable " if buffer == "buffer" else "a "
            lines.append(
                f"TypeError or BufferError: ``{buffer}`` that is not {writable}contiguous "
                "bytes-like object."
            )
        lines.append("LibraryNotFound: the library cannot be loaded (at the first call).")
        wrapped = "\n".join(_filled(line, 88, "    ", "        ") for line in lines)
        method.__doc__ = f"{method.__doc__}\n\nRaises:\n{wrapped}\n"
        return method

    return document


def _filled(text: str, width: int, first: str, rest: str) -> str:
    # The words of `text` in lines of at most `width` characters (a longer word alone on its
    # line), the first indented by `first`, the others by `rest`: textwrap.fill's layout
    # without its import of re.
    lines = []
    line, indent = "", first
    for word in text.split():
        if line and len(indent) + len(line) + 1 + len(word) > width:
            lines.append(indent + line)
            line, indent = "", rest
        line = f"{line} {word}" if line else word
    lines.append(indent + line)
    return "\n".join(lines)


def _call(function: str, *arguments: Any) -> None:
    check(getattr(library(), function)(*arguments), function)


class Board:
    """A board, named by its RIN.

    The library opens the board for each call and keeps nothing between calls, so a Board
    holds only its RIN: creating one does not look for the board, and the same board may be
    used from several threads at once. Every method raises StatusError (BoardNotFound,
    InvalidParameter, ...) for an error code and reports a warning code as a StatusWarning
    through the ``warnings`` module, returning its result.

    Lengths of bulk transfers are the sizes in bytes of the buffers given. ``data`` may be
    any contiguous bytes-like object; the ``*_into`` methods fill a writable one in place.
    Keys may be ``str`` (sent as UTF-8) or ``bytes``; they are passed on and not kept.
    """

    __slots__ = ("_rin",)

    def __init__(self, rin: int) -> None:
        self._rin = _unsigned(rin, 32, "rin", "Board")

    @classmethod
    @_raises(by="serial number")
    def by_serial(cls, serial: int) -> Board:
        """The board whose 64-bit serial number is ``serial``; BoardNotFound if none has it."""
        function = "kqVyrBD_getRINFromSerialNum"
        rin = ctypes.c_uint32()
        _call(function, _unsigned(serial, 64, "serial", function), ctypes.byref(rin))
        return cls(rin.value)

    @property
    def rin(self) -> int:
        """The board's RIN."""
        return self._rin

    def __repr__(self) -> str:
        return f"kqvyrbd.Board({self._rin})"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Board) and other._rin == self._rin

    def __hash__(self) -> int:
        return hash((Board, self._rin))

    def _u32(self, value: int, what: str, function: str) -> int:
        return _unsigned(value, 32, what, function)

    def _u8(self, value: int, what: str, function: str) -> int:
        return _unsigned(value, 8, what, function)

    # Sensors

    @_raises(frequency=True)
    def read_fpga_frequency(self, channel: int) -> tuple[int, bool]:
        """Frequency counter ``channel``: (frequency in Hz, detected)."""
        function = "kqVyrBD_readFpgaFrequencyCounter"
        frequency, detected = ctypes.c_uint32(), ctypes.c_uint8()
        code = getattr(library(), function)(
            self._rin,
            self._u32(channel, "channel", function),
            ctypes.byref(frequency),
            ctypes.byref(detected),
        )
        if code == FREQUENCY_OUT_OF_RANGE:
            # The library writes the reading beside this code: it goes with the exception.
            raise FrequencyOutOfRange(
                code, function, frequency=frequency.value, detected=detected.value != 0
            )
        check(code, function)
        return frequency.value, detected.value != 0

    # The export's own name, for code written from the C header.
    read_fpga_frequency_counter = read_fpga_frequency

    @_raises()
    def read_temperature(self, channel: int) -> float:
        """Temperature ``channel``, in the driver's unit (degrees Celsius)."""
        return self._read_double("kqVyrBD_readTemperature", channel)

    @_raises()
    def read_power(self, channel: int) -> float:
        """Power figure ``channel``, in the driver's unit (watts)."""
        return self._read_double("kqVyrBD_readPower", channel)

    def _read_double(self, function: str, channel: int) -> float:
        value = ctypes.c_double()
        _call(function, self._rin, self._u32(channel, "channel", function), ctypes.byref(value))
        return value.value

    @_raises(key=True)
    def write_temperature_shutdown_threshold(self, value: int, key: Key) -> None:
        """Sets the temperature at which the board shuts down (0 to 120)."""
        function = "kqVyrBD_writeTemperatureShutdownThreshold"
        _call(function, self._rin, self._u32(value, "value", function), _key(key, function))

    # Registers

    @_raises()
    def read_bar32(self, offset: int) -> int:
        """The 32-bit register at byte ``offset`` of the board's BAR region."""
        function = "kqVyrBD_readBar32"
        value = ctypes.c_uint32()
        _call(function, self._rin, self._u32(offset, "offset", function), ctypes.byref(value))
        return value.value

    @_raises(key=True)
    def write_bar32(self, offset: int, value: int, key: Key) -> None:
        """Writes ``value`` to the 32-bit register at byte ``offset``."""
        function = "kqVyrBD_writeBar32"
        _call(
            function,
            self._rin,
            self._u32(offset, "offset", function),
            self._u32(value, "value", function),
            _key(key, function),
        )

    # SDRAM

    @_raises()
    def read_sdram(self, address: int, length: int) -> bytes:
        """``length`` bytes of SDRAM at ``address``."""
        data = new_bytes(self._u32(length, "length", "kqVyrBD_readSdram"))
        self._read_sdram(address, data)
        return data

    @_raises(buffer="buffer")
    def read_sdram_into(self, address: int, buffer: Buffer) -> None:
        """Fills the writable ``buffer`` with SDRAM from ``address`` on, in place."""
        self._read_sdram(address, buffer, writable=True)

    def _read_sdram(self, address: int, buffer: Buffer, writable: bool = False) -> None:
        # A fresh bytes object is filled through its read-only buffer: it is ours alone.
        function = "kqVyrBD_readSdram"
        address = self._u32(address, "address", function)
        with Exported(buffer, writable, function) as (pointer, length):
            _call(function, self._rin, address, pointer, length)

    @_raises(key=True, buffer="data")
    def write_sdram(self, address: int, data: Buffer, key: Key) -> None:
        """Writes all of ``data`` to SDRAM at ``address``."""
        function = "kqVyrBD_writeSdram"
        address = self._u32(address, "address", function)
        with Exported(data, False, function) as (pointer, length):
            _call(function, self._rin, address, pointer, length, _key(key, function))

    # Byte streams

    @_raises()
    def read_byte_stream(
        self, stream_param1: int, stream_param2: int, stream_param3: int, length: int
    ) -> bytes:
        """Up to ``length`` bytes of the selected byte stream (fewer when it holds fewer)."""
        data = new_bytes(self._u32(length, "length", "kqVyrBD_readByteStream"))
        count = self._read_byte_stream(stream_param1, stream_param2, stream_param3, data)
        return data if count == len(data) else bytes(memoryview(data)[:count])

    @_raises(buffer="buffer")
    def read_byte_stream_into(
        self, stream_param1: int, stream_param2: int, stream_param3: int, buffer: Buffer
    ) -> int:
        """Reads the selected byte stream into the writable ``buffer``; returns the count."""
        return self._read_byte_stream(
            stream_param1, stream_param2, stream_param3, buffer, writable=True
        )

    def _read_byte_stream(
        self, param1: int, param2: int, param3: int, buffer: Buffer, writable: bool = False
    ) -> int:
        function = "kqVyrBD_readByteStream"
        streams = [self._u32(p, "stream parameter", function) for p in (param1, param2, param3)]
        count = ctypes.c_uint32()
        with Exported(buffer, writable, function) as (pointer, length):
            _call(function, self._rin, *streams, pointer, length, ctypes.byref(count))
        return count.value

    @_raises(key=True, buffer="data")
    def write_byte_stream(
        self,
        stream_param1: int,
        stream_param2: int,
        stream_param3: int,
        data: Buffer,
        stream_flag: int,
        key: Key,
    ) -> None:
        """Writes all of ``data`` to the selected byte stream."""
        function = "kqVyrBD_writeByteStream"
        streams = [
            self._u32(p, "stream parameter", function)
            for p in (stream_param1, stream_param2, stream_param3)
        ]
        flag = self._u8(stream_flag, "stream_flag", function)
        with Exported(data, False, function) as (pointer, length):
            _call(function, self._rin, *streams, pointer, length, flag, _key(key, function))

    # Flash

    @_raises()
    def read_flash(
        self, flash_param1: int, flash_param2: int, length: int, flash_flag: int
    ) -> bytes:
        """``length`` bytes of flash located by the two flash parameters."""
        data = new_bytes(self._u32(length, "length", "kqVyrBD_readFlash"))
        self._read_flash(flash_param1, flash_param2, data, flash_flag)
        return data

    @_raises(buffer="buffer")
    def read_flash_into(
        self, flash_param1: int, flash_param2: int, buffer: Buffer, flash_flag: int
    ) -> None:
        """Fills the writable ``buffer`` with flash located by the two flash parameters."""
        self._read_flash(flash_param1, flash_param2, buffer, flash_flag, writable=True)

    def _read_flash(
        self, param1: int, param2: int, buffer: Buffer, flag: int, writable: bool = False
    ) -> None:
        function = "kqVyrBD_readFlash"
        place = [self._u32(p, "flash parameter", function) for p in (param1, param2)]
        flag = self._u8(flag, "flash_flag", function)
        with Exported(buffer, writable, function) as (pointer, length):
            _call(function, self._rin, *place, pointer, length, flag)

    @_raises(key=True, buffer="data")
    def write_flash(
        self,
        flash_param1: int,
        flash_param2: int,
        data: Buffer,
        flash_flag: int,
        flash_flag2: int,
        key: Key,
    ) -> None:
        """Writes all of ``data`` into flash located by the two flash parameters."""
        function = "kqVyrBD_writeFlash"
        place = [self._u32(p, "flash parameter", function) for p in (flash_param1, flash_param2)]
        flags = [self._u8(f, "flash flag", function) for f in (flash_flag, flash_flag2)]
        with Exported(data, False, function) as (pointer, length):
            _call(function, self._rin, *place, pointer, length, *flags, _key(key, function))

    @_raises(key=True)
    def clear_flash(
        self, flash_param1: int, flash_param2: int, length: int, flash_flag: int, key: Key
    ) -> None:
        """Clears ``length`` bytes of flash located by the two flash parameters."""
        function = "kqVyrBD_clearFlash"
        _call(
            function,
            self._rin,
            self._u32(flash_param1, "flash parameter", function),
            self._u32(flash_param2, "flash parameter", function),
            self._u32(length, "length", function),
            self._u8(flash_flag, "flash_flag", function),
            _key(key, function),
        )

    # Configuration

    @_raises(key=True, buffer="data")
    def flash_cpld(self, data: Buffer, key: Key) -> None:
        """Programs the board's CPLD with all of ``data``."""
        function = "kqVyrBD_flashCpld"
        with Exported(data, False, function) as (pointer, length):
            _call(function, self._rin, pointer, length, _key(key, function))

    @_raises(key=True, buffer="data")
    def write_fpga_image_to_sdram(self, data: Buffer, image_flag: int, key: Key) -> None:
        """Writes the FPGA image ``data`` into the board's SDRAM, where the driver places it."""
        function = "kqVyrBD_writeFpgaImageToSdram"
        flag = self._u8(image_flag, "image_flag", function)
        with Exported(data, False, function) as (pointer, length):
            _call(function, self._rin, pointer, length, flag, _key(key, function))

    @_raises(key=True)
    def reconfigure_pcie_device_from_flash(
        self, reconfig_param1: int, reconfig_param2: int, key: Key
    ) -> None:
        """Asks the board to reconfigure from flash; returns once the driver has answered."""
        function = "kqVyrBD_reconfigurePCIeDeviceFromFlash"
        _call(
            function,
            self._rin,
            self._u32(reconfig_param1, "reconfig_param1", function),
            self._u32(reconfig_param2, "reconfig_param2", function),
            _key(key, function),
        )

    @_raises(key=True)
    def reconfigure_pcie_device_from_sdram(self, reconfig_param: int, key: Key) -> None:
        """Asks the board to reconfigure from SDRAM; returns once the driver has answered."""
        function = "kqVyrBD_reconfigurePCIeDeviceFromSdram"
        _call(
            function,
            self._rin,
            self._u32(reconfig_param, "reconfig_param", function),
            _key(key, function),
        )
