#!/usr/bin/env python3
"""Text in three scripts as kqvyrbd.exe shows it on a console, as a user sees it.

The tool runs on a pseudo-terminal, which wine makes its console (consoleSession.py): an SDRAM read into 'outΩ 数据.bin', whose report names the file. The name must show
as such: the C runtime writes to a console in pieces, and a console that decodes each piece
on its own shows a character of several UTF-8 bytes as several U+FFFD.

Usage: consoleText.py WINE TOOL FOLDER   (FOLDER: a Windows path the output is made in)
"""

import sys

from consoleSession import run, visible

LIMIT_SECONDS = 100
TERMINAL_SIZE = (40, 1000)  # rows, columns


def main():
    wine, tool, folder = sys.argv[1:4]
    name = "outΩ 数据.bin"
    command = [wine, tool, "--simulate", "1", "sdram", "read", "--rin", "1", "--address", "0",
               "--length", "16", "--out", f"{folder}\\{name}"]
    # A console wraps its lines at the terminal's width: one wide enough for any build
    # folder's path keeps the name on one line.
    status, shown = run(command, lambda shown: None, LIMIT_SECONDS, TERMINAL_SIZE)
    # Wine draws a space as a cursor move or as a space: the text without spaces.
    text = visible(shown).decode("utf-8", errors="replace").replace(" ", "")
    print(text)
    failures = []
    if status != 0:
        failures.append(f"exit {status}, not 0")
    if name.replace(" ", "") not in text:
        failures.append(f"the console does not show '{name}'")
    if "\ufffd" in text:
        failures.append("the console shows U+FFFD")
    for failure in failures:
        print(f"consoleText: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
