"""scripts/wine-run with a stand-in for wine on PATH: a program that wine started answers
with its own exit code and standard error, the trace lines taken out; a program that wine
did not start (nothing loaded, or only another program such as wineboot) is exit 125 and
said so, whatever wine's exit code was."""

import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

WINE_RUN = sys.argv[1]

# The stand-in writes to standard error the chunks of STANDIN_ERR (a JSON list, each in a
# write of its own, as wine's threads write) and exits with STANDIN_EXIT.
STANDIN = f"""#!{sys.executable}
import json, os, sys
with open(os.environ["STANDIN_DEBUG"], "w") as seen:
    seen.write(os.environ["WINEDEBUG"])
for chunk in json.loads(os.environ["STANDIN_ERR"]):
    os.write(2, chunk.encode())
sys.exit(int(os.environ["STANDIN_EXIT"]))
"""


def loaded(path):
    """wine's trace line for a module it loaded, the path as a C string."""
    shown = path.replace("\\", "\\\\")
    return f'0024:trace:loaddll:build_module Loaded L"{shown}" at 0000000140000000: native\n'


CASES = [
    # (program, chunks of stderr, wine's exit code, expected exit code, expected stderr)
    ("prog.exe", [loaded(r"C:\tools\prog.exe"), "cannot read 'x'\n"], 2, 2, b"cannot read 'x'\n"),
    (r"Z:\b\PROG", [loaded(r"Z:\b\prog.exe")], 0, 0, b""),
    # A prompt without a newline comes through, and the trace of a DLL is taken out.
    ("prog.exe", [loaded(r"C:\prog.exe"), "key: ", loaded(r"C:\kqVyrBDu.dll"), "typed\n"], 0, 0,
     b"key: typed\n"),
    # A trace line split over two writes is still one.
    ("prog.exe", ["0024:tr", loaded(r"C:\prog.exe")[7:], "ok\n"], 3, 3, b"ok\n"),
    # Not started: another program loaded, a DLL only, or nothing at all.
    ("prog.exe", [loaded(r"C:\windows\system32\wineboot.exe"), "wine: failed\n"], 53, 125, None),
    ("prog.exe", [loaded(r"C:\kqVyrBDu.dll")], 2, 125, None),
    ("prog.exe", [], 1, 125, None),
]


def run(folder, program, chunks, wine_exit):
    environment = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}",
                       STANDIN_ERR=json.dumps(chunks), STANDIN_EXIT=str(wine_exit),
                       STANDIN_DEBUG=str(folder / "debug"), WINEDEBUG="-all")
    return subprocess.run([sys.executable, WINE_RUN, program], env=environment,
                          capture_output=True, timeout=30)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        (folder / "wine").write_text(STANDIN)
        (folder / "wine").chmod(0o755)
        for program, written, wine_exit, expected_exit, expected_err in CASES:
            result = run(folder, program, written, wine_exit)
            debug = (folder / "debug").read_text().strip()
            problems = []
            if result.returncode != expected_exit:
                problems.append(f"exit {result.returncode}, not {expected_exit}")
            if expected_err is not None and result.stderr != expected_err:
                problems.append(f"stderr {result.stderr!r}, not {expected_err!r}")
            if expected_exit == 125 and b"wine did not start " not in result.stderr:
                problems.append(f"no report of the failed start: {result.stderr!r}")
            if b":trace:loaddll:" in result.stderr:
                problems.append(f"a trace line came through: {result.stderr!r}")
            if debug != "-all,+loaddll":
                problems.append(f"WINEDEBUG {debug!r}")
            if problems:
                failures.append(f"{program} {written!r}: " + "; ".join(problems))
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(CASES)} cases: exit codes passed on, failed starts told apart")


main()
