"""Finding the library, and the Python declarations against the library's own lists."""

import ctypes
import os
import re
import subprocess
import sys

import pytest

import kqvyrbd
from conftest import REPOSITORY
from kqvyrbd import _library

C_TYPES = {
    "uint8_t": ctypes.c_uint8,
    "uint32_t": ctypes.c_uint32,
    "uint64_t": ctypes.c_uint64,
    "const char*": ctypes.c_char_p,
    "void*": ctypes.c_void_p,
    "const void*": ctypes.c_void_p,
    "uint8_t*": ctypes.POINTER(ctypes.c_uint8),
    "uint32_t*": ctypes.POINTER(ctypes.c_uint32),
    "double*": ctypes.POINTER(ctypes.c_double),
}


def header_declarations():
    text = (REPOSITORY / "include" / "kqVyrBDu.h").read_text()
    found = re.findall(r"KQVYRBDU_API int32_t KQVYRBDU_CALL (\w+)\(([^)]*)\)", text)
    return {
        name: tuple(C_TYPES[" ".join(p.split()[:-1])] for p in parameters.split(","))
        for name, parameters in found
    }


def test_prototypes_are_the_headers_and_the_export_list():
    exports = [
        line
        for line in (REPOSITORY / "source" / "user" / "exports.txt").read_text().splitlines()
        if line and not line.startswith("#")
    ]
    assert len(exports) == 18
    assert sorted(_library.PROTOTYPES) == sorted(exports)
    assert _library.PROTOTYPES == header_declarations()


def test_every_board_function_is_a_method():
    special = {
        "getRINFromSerialNum": "by_serial",
        "reconfigurePCIeDeviceFromFlash": "reconfigure_pcie_device_from_flash",
        "reconfigurePCIeDeviceFromSdram": "reconfigure_pcie_device_from_sdram",
    }
    for export in _library.PROTOTYPES:
        name = export.removeprefix("kqVyrBD_")
        method = special.get(name) or re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()
        assert callable(getattr(kqvyrbd.Board, method)), export
        if name in ("readSdram", "readByteStream", "readFlash"):
            assert callable(getattr(kqvyrbd.Board, method + "_into")), export
    assert kqvyrbd.Board.read_fpga_frequency is kqvyrbd.Board.read_fpga_frequency_counter


def test_the_library_beside_the_package_is_found(tmp_path):
    built = os.environ.get("KQVYRBD_LIBRARY")
    if not built:
        pytest.skip("KQVYRBD_LIBRARY names no built library to place beside the package")
    (tmp_path / _library.BESIDE_NAMES[0]).symlink_to(built)
    library = _library.load(environ={}, package_directory=tmp_path)
    assert library.kqVyrBD_readTemperature.restype is ctypes.c_int32


def test_the_library_folder_of_the_installed_prefix_comes_after_the_package(tmp_path):
    built = os.environ.get("KQVYRBD_LIBRARY")
    if not built:
        pytest.skip("KQVYRBD_LIBRARY names no built library to install")
    package, folder = tmp_path / "package", tmp_path / "lib"
    package.mkdir()
    folder.mkdir()
    (folder / _library.BESIDE_NAMES[0]).symlink_to(built)
    library = _library.load(environ={}, package_directory=package, installed_folder=folder)
    assert library.kqVyrBD_readTemperature.restype is ctypes.c_int32
    # Not installed (this source tree): there is no such folder to look in.
    assert _library.INSTALLED_LIBRARY_FOLDER is None
    assert _library.INSTALLED_SIMULATION_FOLDER is None


class RecordedLibrary:
    """What a fake opener returns: any function, with the attributes _declare sets."""

    def __getattr__(self, name):
        function = lambda *arguments: 0  # noqa: E731
        setattr(self, name, function)
        return function


def windows_folders(tmp_path, *folders):
    """Folders of a Windows install under tmp_path, each with a kqVyrBDu.dll."""
    for folder in folders:
        (tmp_path / folder).mkdir(parents=True)
        (tmp_path / folder / "kqVyrBDu.dll").write_bytes(b"MZ")
    package = tmp_path / "python" / "kqvyrbd"
    package.mkdir(parents=True)
    return package


def load_on_windows(fails=(), **arguments):
    """_library.load with the platform faked as Windows; the opener records each call and
    fails for the names in `fails`. Returns (library or the LibraryNotFound, calls)."""
    calls = []

    def open_library(name, search):
        calls.append((name, search))
        if name in fails or search in fails:
            raise OSError("[WinError 126] The specified module could not be found")
        return RecordedLibrary()

    try:
        library = _library.load(platform="win32", open_library=open_library, **arguments)
    except kqvyrbd.LibraryNotFound as error:
        return error, calls
    assert library.kqVyrBD_readTemperature.restype is ctypes.c_int32
    return library, calls


# The Windows ZIP's layout (python/kqvyrbd beside bin and sim), on Linux with the platform
# faked: which file the loader opens.
@pytest.mark.parametrize(
    "environ, opened",
    [
        ({}, "bin/kqVyrBDu.dll"),
        ({"KQVYRBD_SIMULATE": "2"}, "sim/kqVyrBDu.dll"),
        ({"KQVYRBD_SIM_DIR": "C:\\boards"}, "sim/kqVyrBDu.dll"),
        ({"KQVYRBD_SIMULATE": "", "KQVYRBD_SIM_DIR": ""}, "bin/kqVyrBDu.dll"),  # empty: unset
    ],
)
def test_windows_zip_layout_loads_the_dll_of_bin_or_of_sim(tmp_path, environ, opened):
    package = windows_folders(tmp_path, "bin", "sim")
    _, calls = load_on_windows(environ=environ, package_directory=package,
                               installed_folder=tmp_path / "bin",
                               simulation_folder=tmp_path / "sim")
    assert calls == [(str(tmp_path / opened), _library.AS_PATH)]


def test_simulation_never_falls_back_to_the_real_dll(tmp_path):
    package = windows_folders(tmp_path, "bin", "sim")
    simulation = str(tmp_path / "sim" / "kqVyrBDu.dll")
    error, calls = load_on_windows(fails=(simulation,), environ={"KQVYRBD_SIMULATE": "2",
                                   "PATH": str(tmp_path / "bin")}, package_directory=package,
                                   installed_folder=tmp_path / "bin",
                                   simulation_folder=tmp_path / "sim")
    assert calls == [(simulation, _library.AS_PATH)]
    assert f"{simulation}: [WinError 126]" in str(error)
    assert "simulated boards are asked for (KQVYRBD_SIMULATE=2)" in str(error)


# An installed wheel knows no folders: the simulation DLL is the one beside the folder on
# PATH that holds the real DLL, as kqvyrbd.exe has it beside its own folder.
@pytest.mark.parametrize(
    "path, opened",
    [
        (["bin"], "sim/kqVyrBDu.dll"),
        (["elsewhere", '"zip/bin"'], "zip/sim/kqVyrBDu.dll"),  # quoted, as cmd.exe allows
        (["elsewhere"], None),
    ],
)
def test_an_installed_wheel_finds_the_simulation_dll_beside_the_real_one_on_path(
    tmp_path, path, opened
):
    package = windows_folders(tmp_path, "bin", "sim", "zip/bin", "zip/sim")
    (tmp_path / "elsewhere").mkdir()
    joined = ";".join(entry.replace("zip", str(tmp_path / "zip")) if entry.startswith('"')
                      else str(tmp_path / entry) for entry in path)
    result, calls = load_on_windows(environ={"KQVYRBD_SIM_DIR": "C:\\boards", "PATH": joined},
                                    package_directory=package, installed_folder=None,
                                    simulation_folder=None)
    if opened:
        assert calls == [(str(tmp_path / opened), _library.AS_PATH)]
    else:
        assert calls == []
        assert "PATH: no folder with kqVyrBDu.dll" in str(result)
        assert "(KQVYRBD_SIM_DIR=C:" in str(result)


def test_windows_without_the_zip_layout_asks_the_default_search_then_path(tmp_path):
    # The default search is the one that has the folders of os.add_dll_directory.
    error, calls = load_on_windows(fails=(_library.SYSTEM_DEFAULT, _library.SYSTEM_PATH),
                                   environ={}, package_directory=tmp_path,
                                   installed_folder=None, simulation_folder=None)
    assert calls == [("kqVyrBDu.dll", _library.SYSTEM_DEFAULT),
                     ("kqVyrBDu.dll", _library.SYSTEM_PATH)]
    assert f"{tmp_path / 'kqVyrBDu.dll'}: no such file" in str(error)
    assert "the system's loader, kqVyrBDu.dll: [WinError 126]" in str(error)
    assert "the system's loader (PATH), kqVyrBDu.dll: [WinError 126]" in str(error)
    _, calls = load_on_windows(fails=(_library.SYSTEM_PATH,), environ={},
                               package_directory=tmp_path, installed_folder=None,
                               simulation_folder=None)
    assert calls == [("kqVyrBDu.dll", _library.SYSTEM_DEFAULT)]


def test_a_configured_path_that_does_not_load_is_named(tmp_path):
    missing = tmp_path / "nowhere" / "libkqVyrBDu.so.1"
    with pytest.raises(kqvyrbd.LibraryNotFound) as error:
        _library.load(environ={"KQVYRBD_LIBRARY": str(missing)})
    assert f"KQVYRBD_LIBRARY={missing}" in str(error.value)


def test_an_application_without_the_library_is_told_where_it_looked():
    # In a process of its own: here the library is loaded already, and the system's
    # loader would find it by its name.
    left_out = ("KQVYRBD_LIBRARY", "LD_LIBRARY_PATH")
    environment = {k: v for k, v in os.environ.items() if k not in left_out}
    environment["PYTHONPATH"] = str(REPOSITORY / "python")
    run = subprocess.run(
        [sys.executable, "-c", "import kqvyrbd; kqvyrbd.Board(1).read_temperature(0)"],
        env=environment,
        capture_output=True,
        text=True,
        timeout=60,
    )
    if run.returncode == 0:
        pytest.skip("the system's loader has the library")
    beside = REPOSITORY / "python" / "kqvyrbd" / _library.BESIDE_NAMES[0]
    for place in (
        "kqvyrbd._library.LibraryNotFound",
        "KQVYRBD_LIBRARY: not set",
        f"{beside}: no such file",
        f"the system's loader, {_library.SYSTEM_NAMES[0]}: ",
    ):
        assert place in run.stderr


def test_version_is_the_projects():
    project = (REPOSITORY / "CMakeLists.txt").read_text()
    assert re.search(r"project\(kqVyrBDu VERSION (\S+)", project).group(1) == kqvyrbd.__version__
