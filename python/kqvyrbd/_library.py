"""Finding the kqVyrBDu shared library and declaring its eighteen functions.

The library is looked for, in this order: the path in the environment variable
KQVYRBD_LIBRARY (when set, nothing else is tried), a copy beside this package, the library
folder of the prefix the package was installed in with the library (cmake --install, the
Debian package, the Windows ZIP's bin folder), and the system's loader by the library's file
name. It is loaded at the first call that needs it, once per process.

On Linux the one library gives simulated boards when KQVYRBD_SIMULATE or KQVYRBD_SIM_DIR
asks for them. On Windows the simulated boards are a DLL of their own, of the same name: a
package installed with one (the ZIP's python folder) takes it from its folder (the ZIP's
sim) instead of the library folder when either variable is set, as kqvyrbd.exe does.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from collections.abc import Callable, Mapping
from pathlib import Path

from kqvyrbd._shown import shown

LIBRARY_VARIABLE = "KQVYRBD_LIBRARY"
SIMULATION_VARIABLES = ("KQVYRBD_SIMULATE", "KQVYRBD_SIM_DIR")


def library_names(platform: str) -> tuple[tuple[str, ...], tuple[str, ...]]:
    """The library's file names beside the package, and for the system's loader."""
    if platform == "win32":
        return ("kqVyrBDu.dll",), ("kqVyrBDu.dll",)
    return ("libkqVyrBDu.so.1", "libkqVyrBDu.so"), ("libkqVyrBDu.so.1",)


BESIDE_NAMES, SYSTEM_NAMES = library_names(sys.platform)

PACKAGE_DIRECTORY = Path(__file__).resolve().parent


def _installed_folders() -> tuple[Path | None, Path | None]:
    # An installed package carries the way from its folder to the prefix's library folder
    # and to the simulation DLL's (written at installation), so that a prefix works
    # wherever it was put or moved.
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None, None
    simulation = getattr(_installed, "SIMULATION_FOLDER", "")
    return (
        (PACKAGE_DIRECTORY / _installed.LIBRARY_FOLDER).resolve(),
        (PACKAGE_DIRECTORY / simulation).resolve() if simulation else None,
    )


INSTALLED_LIBRARY_FOLDER, INSTALLED_SIMULATION_FOLDER = _installed_folders()


def simulation_requested(environ: Mapping[str, str]) -> bool:
    """Whether the environment asks for simulated boards (a variable set and not empty)."""
    return any(environ.get(variable) for variable in SIMULATION_VARIABLES)

_u8 = ctypes.c_uint8
_u32 = ctypes.c_uint32
_u32_out = ctypes.POINTER(ctypes.c_uint32)
_double_out = ctypes.POINTER(ctypes.c_double)
_buffer = ctypes.c_void_p
_key = ctypes.c_char_p

# The parameters of every exported function, as kqVyrBDu.h declares them; each returns
# its int32_t status.
PROTOTYPES: dict[str, tuple[type, ...]] = {
    "kqVyrBD_getRINFromSerialNum": (ctypes.c_uint64, _u32_out),
    "kqVyrBD_readFpgaFrequencyCounter": (_u32, _u32, _u32_out, ctypes.POINTER(_u8)),
    "kqVyrBD_readTemperature": (_u32, _u32, _double_out),
    "kqVyrBD_readPower": (_u32, _u32, _double_out),
    "kqVyrBD_writeTemperatureShutdownThreshold": (_u32, _u32, _key),
    "kqVyrBD_readBar32": (_u32, _u32, _u32_out),
    "kqVyrBD_writeBar32": (_u32, _u32, _u32, _key),
    "kqVyrBD_readSdram": (_u32, _u32, _buffer, _u32),
    "kqVyrBD_writeSdram": (_u32, _u32, _buffer, _u32, _key),
    "kqVyrBD_readByteStream": (_u32, _u32, _u32, _u32, _buffer, _u32, _u32_out),
    "kqVyrBD_writeByteStream": (_u32, _u32, _u32, _u32, _buffer, _u32, _u8, _key),
    "kqVyrBD_readFlash": (_u32, _u32, _u32, _buffer, _u32, _u8),
    "kqVyrBD_writeFlash": (_u32, _u32, _u32, _buffer, _u32, _u8, _u8, _key),
    "kqVyrBD_clearFlash": (_u32, _u32, _u32, _u32, _u8, _key),
    "kqVyrBD_flashCpld": (_u32, _buffer, _u32, _key),
    "kqVyrBD_writeFpgaImageToSdram": (_u32, _buffer, _u32, _u8, _key),
    "kqVyrBD_reconfigurePCIeDeviceFromFlash": (_u32, _u32, _u32, _key),
    "kqVyrBD_reconfigurePCIeDeviceFromSdram": (_u32, _u32, _key),
}


class LibraryNotFound(OSError):
    """The kqVyrBDu library could not be loaded; the message lists every place tried."""


def _open(name: str, system_search: bool) -> ctypes.CDLL:
    if sys.platform == "win32" and system_search:
        # The loader's own search (including PATH), not only the application's folders.
        return ctypes.CDLL(name, winmode=0)
    return ctypes.CDLL(name)


def _declare(library: ctypes.CDLL) -> ctypes.CDLL:
    for name, parameters in PROTOTYPES.items():
        function = getattr(library, name)
        function.argtypes = parameters
        function.restype = ctypes.c_int32
    return library


def _not_found(tried: list[str]) -> LibraryNotFound:
    places = "\n".join(f"  {place}" for place in tried)
    return LibraryNotFound(
        "kqvyrbd: the kqVyrBDu library could not be loaded. Looked at:\n"
        f"{places}\n"
        f"Set {LIBRARY_VARIABLE} to the library's path, or install the library where the "
        "system's loader finds it."
    )


def load(
    environ: Mapping[str, str] = os.environ,
    package_directory: Path = PACKAGE_DIRECTORY,
    installed_folder: Path | None = INSTALLED_LIBRARY_FOLDER,
    simulation_folder: Path | None = INSTALLED_SIMULATION_FOLDER,
    platform: str = sys.platform,
    open_library: Callable[[str, bool], ctypes.CDLL] = _open,
) -> ctypes.CDLL:
    """Loads the library as described above; raises LibraryNotFound listing each place."""
    configured = environ.get(LIBRARY_VARIABLE)
    if configured:
        try:
            return _declare(open_library(configured, False))
        except (OSError, AttributeError) as error:
            raise _not_found([f"{LIBRARY_VARIABLE}={shown(configured)}: {shown(error)}"]) from None

    tried = [f"{LIBRARY_VARIABLE}: not set"]
    if simulation_folder and simulation_requested(environ):
        installed_folder = simulation_folder
    beside_names, system_names = library_names(platform)
    folders = [package_directory] + ([installed_folder] if installed_folder else [])
    for path in (folder / name for folder in folders for name in beside_names):
        if not path.exists():
            tried.append(f"{shown(path)}: no such file")
            continue
        try:
            return _declare(open_library(str(path), False))
        except (OSError, AttributeError) as error:
            tried.append(f"{shown(path)}: {shown(error)}")
    for name in system_names:
        try:
            return _declare(open_library(name, True))
        except (OSError, AttributeError) as error:
            tried.append(f"the system's loader, {name}: {shown(error)}")
    raise _not_found(tried)


_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def library() -> ctypes.CDLL:
    """The loaded library, loaded on first use."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = load()
    return _library
