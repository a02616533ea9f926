"""The Python package of the unpacked Windows ZIP, and its wheel, checked on Linux.

    windowsZipPython.py ZIP_ROOT VERSION SIMULATION(ON|OFF)

There is no Windows Python here, so the package is imported as Windows Python would import
it, with sys.platform faked to "win32", and asked which file it would load (the opener is
replaced; nothing is loaded):
- python/kqvyrbd of the ZIP opens ..\\..\\bin\\kqVyrBDu.dll, and ..\\..\\sim\\kqVyrBDu.dll
  when KQVYRBD_SIMULATE or KQVYRBD_SIM_DIR is set (with SIMULATION OFF: none, never bin's);
- the wheel is pure Python (py3-none-any) with the same files less the ZIP's _installed.py;
  installed by pip, offline, into a fresh environment with the ZIP's bin on PATH, it looks
  beside itself and asks the system's search for kqVyrBDu.dll, and for simulated boards
  opens sim\\kqVyrBDu.dll beside that bin.
Prints what it found; exits 1 with the difference otherwise.
"""

import json
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

# Run in the Python that imports the package: the opened paths, as JSON, for each environment.
PROBE = r"""
import json, sys
sys.platform = "win32"
from kqvyrbd import _library

class Fake:
    def __getattr__(self, name):
        function = lambda *arguments: 0
        setattr(self, name, function)
        return function

results = []
for environ in json.loads(sys.argv[1]):
    opened = []
    def open_library(name, search):
        opened.append([name, search])
        return Fake()
    try:
        _library.load(environ=environ, open_library=open_library)
    except _library.LibraryNotFound:
        pass
    results.append(opened)
print(json.dumps({"file": _library.__file__, "opened": results}))
"""

ENVIRONMENTS = [{}, {"KQVYRBD_SIMULATE": "2"}, {"KQVYRBD_SIM_DIR": "C:\\boards"}]


def fail(message: str) -> None:
    print(message, file=sys.stderr)
    sys.exit(1)


def probe(python: str, path: list[str], cwd: Path, environments: list[dict]) -> dict:
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("KQVYRBD_")}
    environment.update(PYTHONPATH=os.pathsep.join(path), PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([python, "-c", PROBE, json.dumps(environments)], capture_output=True,
                         text=True, timeout=120, env=environment, cwd=cwd)
    if run.returncode != 0:
        fail(f"the package could not be asked:\n{run.stderr}")
    return json.loads(run.stdout)


def check_zip_package(root: Path, simulation: bool) -> None:
    found = probe(sys.executable, [str(root / "python")], root, ENVIRONMENTS)
    if Path(found["file"]).parent != (root / "python" / "kqvyrbd").resolve():
        fail(f"imported {found['file']}, not the ZIP's package")
    # Without a simulation DLL, simulated boards are not found: never the real DLL instead.
    opens = [[str((root / folder / "kqVyrBDu.dll").resolve()), "path"] for folder in ("bin", "sim")]
    expected = [[opens[0]]] + ([[opens[1]]] if simulation else [[]]) * 2
    if found["opened"] != expected:
        fail(f"the ZIP's package opened {found['opened']}, not {expected}")
    asked = "sim\\kqVyrBDu.dll" if simulation else "no DLL"
    print(f"python/kqvyrbd: bin\\kqVyrBDu.dll, and {asked} when simulated boards are asked for")


def check_wheel(root: Path, version: str, simulation: bool) -> None:
    wheel = root / "python" / f"kqvyrbd-{version}-py3-none-any.whl"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        information = archive.read(f"kqvyrbd-{version}.dist-info/WHEEL").decode()
        metadata = archive.read(f"kqvyrbd-{version}.dist-info/METADATA").decode()
        packaged = {name: archive.read(name) for name in names if name.startswith("kqvyrbd/")}
    if "Tag: py3-none-any" not in information or "Root-Is-Purelib: true" not in information:
        fail(f"{wheel.name} is not a pure-Python wheel:\n{information}")
    if f"\nVersion: {version}\n" not in metadata:
        fail(f"{wheel.name} carries another version:\n{metadata}")
    folder = root / "python" / "kqvyrbd"
    in_zip = {f"kqvyrbd/{path.name}": path.read_bytes() for path in folder.iterdir()
              if path.name != "_installed.py" and path.is_file()}
    if packaged != in_zip:
        fail(f"{wheel.name} holds {sorted(packaged)}, the ZIP's package {sorted(in_zip)}")

    with tempfile.TemporaryDirectory() as work:
        environment = Path(work) / "venv"
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                        str(environment)], check=True, timeout=120)
        python = str(environment / "bin" / "python")
        installed = subprocess.run(
            [python, "-m", "pip", "install", "--no-index", "--no-deps", str(wheel)],
            capture_output=True, text=True, timeout=180, env=dict(os.environ, PIP_NO_CACHE_DIR="1"))
        if installed.returncode != 0:
            fail(f"pip could not install {wheel.name}:\n{installed.stdout}{installed.stderr}")
        # bin on PATH, as README.txt has it.
        on_path = [dict(environ, PATH=str(root / "bin")) for environ in ENVIRONMENTS]
        found = probe(python, [], Path(work), on_path)
    package = Path(found["file"]).parent
    if not package.is_relative_to(environment):
        fail(f"imported {found['file']}, not the installed wheel")
    # Nothing beside the installed package: the system's search for the real DLL, and the
    # simulation DLL beside the folder on PATH that holds it, as kqvyrbd.exe has it.
    simulation_dll = str(root / "sim" / "kqVyrBDu.dll")
    expected = [[["kqVyrBDu.dll", "default"]]] + ([[[simulation_dll, "path"]]] if simulation
                                                  else [[]]) * 2
    if found["opened"] != expected:
        fail(f"the installed wheel opened {found['opened']}, not {expected}")
    print(f"{wheel.name}: pure Python, the ZIP's files; installed, it asks the system's search, "
          "and for simulated boards opens sim\\kqVyrBDu.dll beside the bin on PATH")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        fail(__doc__.strip().splitlines()[2].strip())
    zip_root = Path(sys.argv[1]).resolve()
    check_zip_package(zip_root, sys.argv[3] == "ON")
    check_wheel(zip_root, sys.argv[2], sys.argv[3] == "ON")
