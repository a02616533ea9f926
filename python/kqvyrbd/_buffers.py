"""Bulk data without copies: the address and size of any object with the buffer protocol.

A buffer is held (exported) for the length of the call, so that a bytearray cannot be
resized nor a NumPy array's memory released while the library's driver uses it, even
though the call itself runs without the GIL.
"""

from __future__ import annotations

import ctypes

from kqvyrbd._errors import InvalidParameter
from kqvyrbd._status import INVALID_PARAMETER

_PyBUF_SIMPLE = 0
_PyBUF_WRITABLE = 0x0001
MAX_LENGTH = 0xFFFFFFFF


class _PyBuffer(ctypes.Structure):
    # Py_buffer of the C API.
    _fields_ = [
        ("buf", ctypes.c_void_p),
        ("obj", ctypes.c_void_p),
        ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t),
        ("readonly", ctypes.c_int),
        ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
        ("strides", ctypes.POINTER(ctypes.c_ssize_t)),
        ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)),
        ("internal", ctypes.c_void_p),
    ]


_get_buffer = ctypes.pythonapi.PyObject_GetBuffer
_get_buffer.argtypes = (ctypes.py_object, ctypes.POINTER(_PyBuffer), ctypes.c_int)
_get_buffer.restype = ctypes.c_int
_release_buffer = ctypes.pythonapi.PyBuffer_Release
_release_buffer.argtypes = (ctypes.POINTER(_PyBuffer),)
_release_buffer.restype = None
_new_bytes = ctypes.pythonapi.PyBytes_FromStringAndSize
_new_bytes.argtypes = (ctypes.c_void_p, ctypes.c_ssize_t)
_new_bytes.restype = ctypes.py_object

# An empty buffer may have no memory at all; the library refuses a null pointer even
# where a length of 0 is allowed, so an empty buffer is given this byte's address.
_EMPTY = ctypes.create_string_buffer(1)


class Exported:
    """`with Exported(data, writable, function) as (address, length)`: the address and
    length in bytes of ``data``'s memory, held until the block ends.

    ``data`` must be one contiguous buffer (bytes, bytearray, memoryview, array, a
    C-contiguous NumPy array ...), writable when ``writable``; it raises TypeError or
    BufferError otherwise, and InvalidParameter when it is longer than the library's
    32-bit lengths. (A class rather than a contextlib.contextmanager, which `import kqvyrbd`
    would import.)
    """

    __slots__ = ("_data", "_flags", "_function", "_view")

    def __init__(self, data: object, writable: bool, function: str) -> None:
        self._data = data
        self._flags = _PyBUF_WRITABLE if writable else _PyBUF_SIMPLE
        self._function = function
        self._view = _PyBuffer()

    def __enter__(self) -> tuple[int, int]:
        view = self._view
        _get_buffer(self._data, ctypes.byref(view), self._flags)
        if view.len > MAX_LENGTH:
            _release_buffer(ctypes.byref(view))
            raise InvalidParameter(
                INVALID_PARAMETER, self._function, f"a buffer of {view.len} bytes is over 4 GiB"
            )
        return (view.buf or ctypes.addressof(_EMPTY)), view.len

    def __exit__(self, *exception: object) -> None:
        _release_buffer(ctypes.byref(self._view))


def new_bytes(length: int) -> bytes:
    """A bytes object of ``length`` bytes that no one else holds yet, for a read to fill.

    Reading straight into it saves a copy of the whole transfer. Its contents are
    undefined until filled, so it must be dropped unless the read succeeded.
    """
    if length == 0:
        return b""  # shared, but a read of 0 bytes writes nothing
    data: bytes = _new_bytes(None, length)
    return data
