"""Bulk data without copies: the address and size of any object with the buffer protocol.

A buffer is held (exported) for the length of the call, so that a bytearray cannot be
resized nor a NumPy array's memory released while the library's driver uses it, even
though the call itself runs without the GIL.
"""

from __future__ import annotations

import ctypes
from collections.abc import Iterator
from contextlib import contextmanager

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


@contextmanager
def exported(data: object, writable: bool, function: str) -> Iterator[tuple[int, int]]:
    """(address, length in bytes) of ``data``'s memory, held until the block ends.

    ``data`` must be one contiguous buffer (bytes, bytearray, memoryview, array, a
    C-contiguous NumPy array ...), writable when ``writable``; it raises TypeError or
    BufferError otherwise, and InvalidParameter when it is longer than the library's
    32-bit lengths.
    """
    view = _PyBuffer()
    _get_buffer(data, ctypes.byref(view), _PyBUF_WRITABLE if writable else _PyBUF_SIMPLE)
    try:
        if view.len > MAX_LENGTH:
            raise InvalidParameter(
                INVALID_PARAMETER, function, f"a buffer of {view.len} bytes is over 4 GiB"
            )
        yield (view.buf or ctypes.addressof(_EMPTY)), view.len
    finally:
        _release_buffer(ctypes.byref(view))


def new_bytes(length: int) -> bytes:
    """A bytes object of ``length`` bytes that no one else holds yet, for a read to fill.

    Reading straight into it saves a copy of the whole transfer. Its contents are
    undefined until filled, so it must be dropped unless the read succeeded.
    """
    if length == 0:
        return b""  # shared, but a read of 0 bytes writes nothing
    data: bytes = _new_bytes(None, length)
    return data
