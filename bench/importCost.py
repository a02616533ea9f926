#!/usr/bin/env python3
"""What `import kqvyrbd` costs a program: `python3 -c 'import kqvyrbd'` against
`python3 -c pass`, started in turns, as medians of the rounds and their ratio.

Three ways: as a user starts Python (site on, the package found through PYTHONPATH), with
-S (no site: the package's own cost stands out) and with -I (isolated: no environment, no
user site; the package's folder put on sys.path by the command itself, on both sides).

Usage: bench/importCost.py [--rounds N] [--python PATH] [--package-folder DIR]
(defaults: 21 rounds, /usr/bin/python3 when it is there, this checkout's python/ folder).
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command: list[str], environ: dict[str, str]) -> tuple[float, float]:
    """Seconds of the run, wall-clock and CPU. (os.wait4 rather than subprocess's wait with
    a time-out, whose polling sleeps would round every run up.)"""
    start = time.perf_counter()
    child = subprocess.Popen(command, env=environ)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command)
    return wall, usage.ru_utime + usage.ru_stime


def measure(
    python: str, flags: list[str], folder: str, rounds: int, cache: str
) -> list[tuple[float, float]]:
    """Median seconds (wall-clock, CPU) of the bare start and of the start with the import."""
    # The package's bytecode written once (into `cache`, not the source folder) and read
    # from then on, as from an installed package.
    environ = dict(os.environ, PYTHONPATH=folder)
    environ.pop("PYTHONDONTWRITEBYTECODE", None)
    flags = [*flags, "-X", f"pycache_prefix={cache}"]
    if flags:
        prefix = f"import sys; sys.path.insert(0, {folder!r})"
        bare, imported = prefix, f"{prefix}; import kqvyrbd"
    else:
        bare, imported = "pass", "import kqvyrbd"
    commands = ([python, *flags, "-c", bare], [python, *flags, "-c", imported])
    timed(commands[1], environ)  # the bytecode written, the files in the page cache
    times: tuple[list[tuple[float, float]], ...] = ([], [])
    for round_ in range(rounds):
        # Each round takes the two in the other order than the one before.
        order = (0, 1) if round_ % 2 == 0 else (1, 0)
        for which in order:
            times[which].append(timed(commands[which], environ))
    return [
        (statistics.median(wall for wall, _ in runs), statistics.median(cpu for _, cpu in runs))
        for runs in times
    ]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=21)
    default_python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    parser.add_argument("--python", default=default_python)
    parser.add_argument("--package-folder", default=os.path.join(HERE, "..", "python"))
    options = parser.parse_args()
    folder = os.path.abspath(options.package_folder)
    with tempfile.TemporaryDirectory(prefix="kqvyrbd-import-") as cache:
        for label, flags in (("site", []), ("-S", ["-S"]), ("-I", ["-I"])):
            bare, imported = measure(options.python, flags, folder, max(1, options.rounds), cache)
            print(f"import kqvyrbd ({label}): {shown(bare, imported, 0)}, CPU {shown(bare, imported, 1)}")
    return 0


def shown(bare: tuple[float, float], imported: tuple[float, float], which: int) -> str:
    return (
        f"{imported[which] * 1e3:.1f} ms against {bare[which] * 1e3:.1f} ms, "
        f"ratio {imported[which] / bare[which]:.2f}"
    )


if __name__ == "__main__":
    sys.exit(main())
