"""The package as a user installs it: pip, offline, into a fresh environment."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import REPOSITORY


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=180, **options)


def test_pip_install_then_read_a_temperature(tmp_path):
    source = tmp_path / "source"
    ignored = shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info")
    shutil.copytree(REPOSITORY / "python", source, ignore=ignored)
    environment = tmp_path / "venv"
    # Debian's pip, setuptools and wheel come from the system's site packages.
    made = run(
        [sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(environment)]
    )
    assert made.returncode == 0, made.stderr
    python = str(environment / "bin" / "python")
    installed = run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(source)],
        env=dict(os.environ, PIP_NO_CACHE_DIR="1"),
    )
    assert installed.returncode == 0, installed.stdout + installed.stderr

    # The library is found by the system's loader, as an installed library is.
    left_out = ("KQVYRBD_LIBRARY", "KQVYRBD_SIM_DIR", "PYTHONPATH")
    variables = {k: v for k, v in os.environ.items() if k not in left_out}
    variables["KQVYRBD_SIMULATE"] = "2"
    built = os.environ.get("KQVYRBD_LIBRARY")
    if built:
        variables["LD_LIBRARY_PATH"] = str(Path(built).resolve().parent)
    program = "import kqvyrbd; print(kqvyrbd.Board(1).read_temperature(0))"
    reading = run([python, "-c", program], env=variables, cwd=tmp_path)
    assert reading.returncode == 0, reading.stderr
    assert 55.0 <= float(reading.stdout) <= 58.0

    where = run([python, "-c", "import kqvyrbd; print(kqvyrbd.__file__)"], cwd=tmp_path)
    package = Path(where.stdout.strip()).parent
    assert package.is_relative_to(environment) and (package / "py.typed").is_file()
