#!/usr/bin/env python3
"""docs/testing.md has a row for every status that kqVyrBDu.h lists, and each row's Win32
recipe (`--request R --win32-error E --step S`) gives that status: the tool adds it as a
rule, and an application on the library (the probe) meets it on its next readBar32.

Usage: statusTable.py HEADER TESTING_MD KQVYRBD FAULT_PROBE
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HEADER, DOCUMENT, TOOL, PROBE = sys.argv[1:5]

header = Path(HEADER).read_text()
statuses = dict(re.findall(r"#define (KQVYRBD_STATUS_\w+) \(?(-?\d+)\)?", header))
rows = {}
for line in Path(DOCUMENT).read_text().splitlines():
    match = re.match(r"\| `(KQVYRBD_STATUS_\w+)` \| (-?\d+) \| (.*) \|$", line)
    if match:
        rows[match.group(1)] = (match.group(2), match.group(3))

failures = []
for name, code in statuses.items():
    if name not in rows:
        failures.append(f"{name} ({code}) has no row in {DOCUMENT}")
    elif rows[name][0] != code:
        failures.append(f"{name}: the row says {rows[name][0]}, the header {code}")
for name in rows.keys() - statuses.keys():
    failures.append(f"{name} has a row but is not in the header")

with tempfile.TemporaryDirectory(prefix="kqvyrbd-status-table-") as folder:
    directory = str(Path(folder) / "boards")
    environment = {k: v for k, v in os.environ.items() if not k.startswith("KQVYRBD_")}
    environment["KQVYRBD_SIM_DIR"] = directory
    probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                             env=environment)
    checked = 0
    try:
        for name, (code, recipe) in rows.items():
            found = re.search(r"--request (\w+) --win32-error (\d+) --step (\w+)", recipe)
            if not found:
                continue
            request, error, step = found.groups()
            subprocess.run([TOOL, "--sim-dir", directory, "sim", "fault", "add", "--rin", "1",
                            "--request", request, "--win32-error", error, "--step", step],
                           check=True, capture_output=True, timeout=60)
            probe.stdin.write("read 1\n")
            probe.stdin.flush()
            answer = probe.stdout.readline().split()
            got = answer[0] if answer else "(the probe ended)"
            checked += 1
            if got != code:
                failures.append(f"{name}: {recipe} gave {got}, not {code}")
    finally:
        probe.stdin.close()
        try:
            probe.wait(timeout=30)
        except subprocess.TimeoutExpired:
            probe.kill()
            probe.wait()
    if checked < 10:
        failures.append(f"only {checked} rows have a recipe that could be run")

for failure in failures:
    print(f"FAIL: {failure}")
print(f"{checked} recipes and {len(statuses)} rows checked")
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
