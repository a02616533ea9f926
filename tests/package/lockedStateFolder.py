#!/usr/bin/env python3
"""A state folder whose lock another program holds while boards are first made there, for
the Linux tool and for kqvyrbd.exe under wine side by side: both wait their time, then stop
with the same exit code and error kind, and list no board.

The Linux tool locks the folder itself (flock); the Windows tool the first byte of its
.kqvyrbd.lock (LockFileEx, which wine keeps as a POSIX record lock of the file): this
process holds both while the tools run.

Usage: lockedStateFolder.py NATIVE_TOOL WINE KQVYRBD_EXE FOLDER
"""

import fcntl
import json
import os
import subprocess
import sys

LIMIT_SECONDS = 120


def answer(command):
    run = subprocess.run(command, capture_output=True, timeout=LIMIT_SECONDS,
                         stdin=subprocess.DEVNULL)
    try:
        document = json.loads(run.stdout)
    except ValueError:
        document = {}
    kind = document.get("error", {}).get("kind")
    return run.returncode, kind, "boards" in document, run.stderr.decode(errors="replace")


def main():
    native, wine, tool, folder = sys.argv[1:5]
    linux, windows = os.path.join(folder, "linux"), os.path.join(folder, "windows")
    os.makedirs(linux)
    os.makedirs(windows)
    with open(os.path.join(windows, ".kqvyrbd.lock"), "wb") as windows_lock:
        held = os.open(linux, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.lockf(windows_lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
        seen = [answer([native, "--json", "--sim-dir", linux, "list"]),
                answer([wine, tool, "--json", "--sim-dir", "Z:" + windows.replace("/", "\\"),
                        "list"])]
        os.close(held)
    failures = []
    for name, (code, kind, listed, errors) in zip(("Linux", "Windows"), seen):
        print(f"{name}: exit {code}, error {kind!r}: {errors.strip()}")
        if code != 2 or kind != "tool" or listed or "another program" not in errors:
            failures.append(f"{name}: exit {code}, error {kind!r}, boards listed: {listed}")
    for failure in failures:
        print(f"lockedStateFolder: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
