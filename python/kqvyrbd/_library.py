"""Finding the kqVyrBDu shared library and declaring its eighteen functions.

The library is looked for, in this order: the path in the environment variable
KQVYRBD_LIBRARY (when set, nothing else is tried), a copy beside this package, the library
folder of the prefix the package was installed in with the library (cmake --install, the
Debian package, the Windows ZIP's bin folder), and the system's loader by the library's file
name (on Windows first in the folders it searches by default, which include those given to
os.add_dll_directory, then on PATH). It is loaded at the first call that needs it, once per
process.

On Linux the one library gives simulated boards when KQVYRBD_SIMULATE or KQVYRBD_SIM_DIR
asks for them. On Windows the simulated boards are a DLL of their own, of the same name,
chosen as kqvyrbd.exe chooses it: with either variable set, sim\\kqVyrBDu.dll beside the
folder of the real one (the ZIP's sim beside its bin): the folder the package was installed
with, or else each folder on PATH that holds kqVyrBDu.dll. The real DLL is then never
loaded in its place: when no simulation DLL loads, LibraryNotFound says where it looked.
"""

from __future__ import annotations

import _thread
import ctypes
import os
import sys

from kqvyrbd._shown import shown

# Names for annotations only: pathlib and collections.abc are imported by the first load,
# not by `import kqvyrbd` (a test checks what the import imports).
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Mapping
    from pathlib import Path

LIBRARY_VARIABLE = "KQVYRBD_LIBRARY"
SIMULATION_VARIABLES = ("KQVYRBD_SIMULATE", "KQVYRBD_SIM_DIR")


def library_names(platform: str) -> tuple[tuple[str, ...], tuple[str, ...]]:
    """The library's file names beside the package, and for the system's loader."""
    if platform == "win32":
        return ("kqVyrBDu.dll",), ("kqVyrBDu.dll",)
    return ("libkqVyrBDu.so.1", "libkqVyrBDu.so"), ("libkqVyrBDu.so.1",)


BESIDE_NAMES, SYSTEM_NAMES = library_names(sys.platform)
BESIDE_NAMES_WINDOWS = library_names("win32")[0]


def _package_directory() -> Path:
    from pathlib import Path

    return Path(__file__).resolve().parent


def _installed_folders() -> tuple[Path | None, Path | None]:
    # An installed package carries the way from its folder to the prefix's library folder
    # and to the simulation DLL's (written at installation), so that a prefix works
    # wherever it was put or moved.
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None, None
    package = _package_directory()
    simulation = getattr(_installed, "SIMULATION_FOLDER", "")
    return (
        (package / _installed.LIBRARY_FOLDER).resolve(),
        (package / simulation).resolve() if simulation else None,
    )


def __getattr__(name: str) -> object:
    # PACKAGE_DIRECTORY, INSTALLED_LIBRARY_FOLDER and INSTALLED_SIMULATION_FOLDER (Paths, or
    # None for a package not installed with the library), found when first asked for.
    if name == "PACKAGE_DIRECTORY":
        globals()[name] = _package_directory()
    elif name in ("INSTALLED_LIBRARY_FOLDER", "INSTALLED_SIMULATION_FOLDER"):
        library_folder, simulation_folder = _installed_folders()
        globals().update(
            INSTALLED_LIBRARY_FOLDER=library_folder, INSTALLED_SIMULATION_FOLDER=simulation_folder
        )
    else:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return globals()[name]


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


# How open_library looks a library up: a path as it is, or the system's search by name.
AS_PATH, SYSTEM_DEFAULT, SYSTEM_PATH = "path", "default", "PATH"


def _open(name: str, search: str) -> ctypes.CDLL:
    if sys.platform == "win32" and search == SYSTEM_PATH:
        # The loader's older search, which includes PATH (and not the added folders).
        return ctypes.CDLL(name, winmode=0)
    # On Windows the default search: the application's folder, System32 and the folders
    # given to os.add_dll_directory.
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


def _first_that_loads(
    paths: list[Path], open_library: Callable[[str, str], ctypes.CDLL], tried: list[str]
) -> ctypes.CDLL | None:
    """The first of `paths` that is there and loads; each other one noted in `tried`."""
    for path in paths:
        if not path.exists():
            tried.append(f"{shown(path)}: no such file")
            continue
        try:
            return _declare(open_library(str(path), AS_PATH))
        except (OSError, AttributeError) as error:
            tried.append(f"{shown(path)}: {shown(error)}")
    return None


def _system_searches(platform: str) -> tuple[str, ...]:
    return (SYSTEM_DEFAULT, SYSTEM_PATH) if platform == "win32" else (SYSTEM_DEFAULT,)


def _simulation_dlls(
    environ: Mapping[str, str], simulation_folder: Path | None
) -> tuple[list[Path], list[str]]:
    """The simulation DLLs to try on Windows: the installed one, or sim\\kqVyrBDu.dll beside
    each folder on PATH that holds the real DLL; and what was looked at without one."""
    from pathlib import Path

    dll = BESIDE_NAMES_WINDOWS[0]
    if simulation_folder:
        return [simulation_folder / dll], []
    candidates: list[Path] = []
    for entry in environ.get("PATH", "").split(";"):
        folder = Path(entry.strip('"')) if entry.strip('"') else None
        if folder and (folder / dll).exists():
            candidate = folder.parent / "sim" / dll
            if candidate not in candidates:
                candidates.append(candidate)
    if candidates:
        return candidates, []
    return [], ["PATH: no folder with kqVyrBDu.dll, beside which the simulation DLL would be"]


def _load_simulation_dll(
    environ: Mapping[str, str],
    simulation_folder: Path | None,
    open_library: Callable[[str, str], ctypes.CDLL],
    tried: list[str],
) -> ctypes.CDLL:
    asked = ", ".join(f"{name}={shown(environ[name])}" for name in SIMULATION_VARIABLES
                      if environ.get(name))
    candidates, looked = _simulation_dlls(environ, simulation_folder)
    tried.extend(looked)
    library = _first_that_loads(candidates, open_library, tried)
    if library is not None:
        return library
    tried.append(f"simulated boards are asked for ({asked}): the DLL for real boards is not "
                 "loaded in place of the simulation DLL")
    raise _not_found(tried)


def _own(name: str) -> Path:
    return globals()[name] if name in globals() else __getattr__(name)  # type: ignore[return-value]


# load's default for a folder: the package's own (PACKAGE_DIRECTORY, ...).
_OWN: Path = object()  # type: ignore[assignment]


def load(
    environ: Mapping[str, str] = os.environ,
    package_directory: Path = _OWN,
    installed_folder: Path | None = _OWN,
    simulation_folder: Path | None = _OWN,
    platform: str = sys.platform,
    open_library: Callable[[str, str], ctypes.CDLL] = _open,
) -> ctypes.CDLL:
    """Loads the library as described above; raises LibraryNotFound listing each place.

    The folders default to the package's own: PACKAGE_DIRECTORY, INSTALLED_LIBRARY_FOLDER
    and INSTALLED_SIMULATION_FOLDER."""
    if package_directory is _OWN:
        package_directory = _own("PACKAGE_DIRECTORY")
    if installed_folder is _OWN:
        installed_folder = _own("INSTALLED_LIBRARY_FOLDER")
    if simulation_folder is _OWN:
        simulation_folder = _own("INSTALLED_SIMULATION_FOLDER")
    configured = environ.get(LIBRARY_VARIABLE)
    if configured:
        try:
            return _declare(open_library(configured, AS_PATH))
        except (OSError, AttributeError) as error:
            raise _not_found([f"{LIBRARY_VARIABLE}={shown(configured)}: {shown(error)}"]) from None

    tried = [f"{LIBRARY_VARIABLE}: not set"]
    if platform == "win32" and simulation_requested(environ):
        return _load_simulation_dll(environ, simulation_folder, open_library, tried)
    beside_names, system_names = library_names(platform)
    folders = [package_directory] + ([installed_folder] if installed_folder else [])
    library = _first_that_loads(
        [folder / name for folder in folders for name in beside_names], open_library, tried
    )
    if library is not None:
        return library
    for name in system_names:
        for search in _system_searches(platform):
            try:
                return _declare(open_library(name, search))
            except (OSError, AttributeError) as error:
                where = " (PATH)" if search == SYSTEM_PATH else ""
                tried.append(f"the system's loader{where}, {name}: {shown(error)}")
    raise _not_found(tried)


_lock = _thread.allocate_lock()  # threading's Lock, without importing threading
_library: ctypes.CDLL | None = None


def library() -> ctypes.CDLL:
    """The loaded library, loaded on first use."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = load()
    return _library
