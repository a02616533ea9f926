"""Builds the Python package's wheel offline, with the setuptools and wheel of the system.

    buildWheel.py PYTHON_FOLDER WORK_FOLDER WHEEL

PYTHON_FOLDER is the project's python/ (pyproject.toml and the package kqvyrbd/); its files
are copied into WORK_FOLDER, where setuptools leaves its build files, so that the source
tree stays clean. WHEEL is the path of the wheel to make: its name says which one setuptools
must make (the version and the tags py3-none-any of a pure-Python package). The file times
in the wheel are fixed (SOURCE_DATE_EPOCH), so that one source gives the same bytes.
"""

from __future__ import annotations

import contextlib
import io
import os
import shutil
import sys
from pathlib import Path

FIXED_TIME = "315532800"  # 1980-01-01, the earliest time a ZIP entry can carry


def build(python_folder: Path, work: Path, wheel: Path) -> None:
    shutil.rmtree(work, ignore_errors=True)
    source = work / "source"
    shutil.copytree(
        python_folder,
        source,
        ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info", "*.in"),
    )
    os.environ["SOURCE_DATE_EPOCH"] = FIXED_TIME
    os.chdir(source)
    from setuptools import build_meta

    # setuptools tells every step; only a failure's account is worth showing.
    log = io.StringIO()
    try:
        with contextlib.redirect_stdout(log), contextlib.redirect_stderr(log):
            made = build_meta.build_wheel(str(work / "dist"))
    except BaseException:
        sys.stderr.write(log.getvalue())
        raise
    if made != wheel.name:
        raise SystemExit(f"buildWheel: setuptools made {made}, not {wheel.name}")
    wheel.parent.mkdir(parents=True, exist_ok=True)
    os.replace(work / "dist" / made, wheel)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__.strip().splitlines()[2].strip())
    build(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(), Path(sys.argv[3]).resolve())
