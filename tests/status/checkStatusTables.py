#!/usr/bin/env python3
"""Compares the status tables that exist outside the library's own code.

The program built from statusNames.c prints what kqVyrBDuStatus.h says of each code. Its
library codes must be exactly the KQVYRBD_STATUS_* constants of kqVyrBDu.h, with the
names and meanings of the Python package's table, and every driver code must be NULL.
(The library's internal table is compared with the header by a C++ test.)

Usage: checkStatusTables.py PROGRAM KQVYRBDU_H PYTHON_STATUS_MODULE
"""

import re
import runpy
import subprocess
import sys


def header_constants(path):
    text = open(path, encoding="utf-8").read()
    found = re.findall(r"^#define (KQVYRBD_STATUS_\w+) \(?(-?\d+)\)?", text, re.MULTILINE)
    return {name: int(value) for name, value in found}


def python_table(path):
    table = runpy.run_path(path)["STATUS_CODES"]
    return [(entry.code, entry.name, entry.meaning) for entry in table]


def program_output(program):
    run = subprocess.run([program], capture_output=True, text=True, timeout=60, check=False)
    if run.returncode != 0:
        sys.exit(f"{program} failed ({run.returncode}):\n{run.stdout}{run.stderr}")
    library, _, driver = run.stdout.partition("driver\n")
    parse = lambda block: [tuple(line.split("\t")) for line in block.splitlines()]
    return [(int(c), n, m) for c, n, m in parse(library)], parse(driver)


def main(program, header, python_module):
    library, driver = program_output(program)
    constants = header_constants(header)
    table = python_table(python_module)
    problems = []

    header_codes = sorted(constants.values())
    if sorted(code for code, _, _ in library) != header_codes:
        problems.append(f"kqVyrBDuStatus.h names {[c for c, _, _ in library]}, "
                        f"kqVyrBDu.h defines {constants}")
    for entry in sorted(set(library) ^ set(table)):
        where = "kqVyrBDuStatus.h" if entry in library else "the Python package"
        problems.append(f"only {where} has {entry}")
    if len(table) != len({code for code, _, _ in table}):
        problems.append("the Python package lists a code twice")
    if not driver:
        problems.append("no driver codes were printed")
    for code, name, meaning in driver:
        if (name, meaning) != ("NULL", "NULL"):
            problems.append(f"driver code {code} is named {name!r} ({meaning!r})")

    for problem in problems:
        print("MISMATCH:", problem)
    if problems:
        return 1
    for code, name, meaning in library:
        print(f"{code:8d}  {name}: {meaning}")
    print(f"status tables agree: {len(library)} codes, {len(driver)} driver codes unnamed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
