#!/usr/bin/env python3
"""Runs kqvyrbd.exe top on a console, as a user does, and ends it with a key.

Under wine a program on a terminal gets a console of that terminal: ReadConsoleInput reads
the keys typed there. Wine's console passes the view's virtual-terminal sequences through
to the terminal as characters of its own screen, without reading them, so the picture is
not what a console with virtual-terminal sequences shows; what is checked is what wine's
console does: the view starts and asks for the alternate screen, a key (q, or Ctrl+C,
which wine gives the console handler) ends it with exit 0, and the summary comes after it.

Usage: consoleTop.py WINE TOOL
"""

import sys
import time

from consoleSession import run, visible

LIMIT_SECONDS = 100
DRAWING_SECONDS = 3.0  # a few samples, with the console's read under way


def answer_after_drawing(key):
    drawn = []  # when the view had asked for the alternate screen

    def answer(shown):
        if not drawn and b"\x1b[?1049h" in shown:
            drawn.append(time.monotonic())
        return key if drawn and time.monotonic() > drawn[0] + DRAWING_SECONDS else None
    return answer


def main():
    wine, tool = sys.argv[1], sys.argv[2]
    failures = []
    for name, key in (("q", b"q"), ("Ctrl+C", b"\x03")):
        command = [wine, tool, "--simulate", "2", "top", "--interval", "200"]
        status, shown = run(command, answer_after_drawing(key), LIMIT_SECONDS, (30, 100))
        if status != 0:
            failures.append(f"{name}: exit {status}, not 0")
        if b"\x1b[?1049h" not in shown:
            failures.append(f"{name}: the view did not ask for the alternate screen")
        # The summary, printed once the view has given the console back: wine's console
        # shows it with its own line breaks, and spaces as cursor moves or as spaces.
        text = visible(shown).replace(b"\r", b"").replace(b"\n", b"").replace(b" ", b"")
        if b"samplecount" not in text or b"interrupted" not in text:
            failures.append(f"{name}: no summary after the view")
        print(f"{name}: exit {status}; the terminal showed {len(shown)} bytes")
    for failure in failures:
        print(f"consoleTop: {failure}", file=sys.stderr)
    if not failures:
        print("top on wine's console: started, ended by q and by Ctrl+C with exit 0, summary shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
