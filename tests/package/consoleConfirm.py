#!/usr/bin/env python3
"""Confirms `validate --destructive` at kqvyrbd.exe's console, as a user does: once the
question shows, "yes" and Enter are typed on the pseudo-terminal that wine makes the
program's console (where Enter is "\\r\\n"). The checks must run and pass, exit 0.

Usage: consoleConfirm.py WINE TOOL   (KQVYRBD_SIM_KEY set: the simulated board's key)
"""

import sys
import time

from consoleSession import run, visible

LIMIT_SECONDS = 100
TYPING_DELAY_SECONDS = 1.0
QUESTION = b"Type'yes'togoon:"


def shown_words(shown):
    """What the console shows, without spaces: wine draws some of them as cursor moves."""
    return visible(shown).replace(b" ", b"")


def answer(shown):
    if QUESTION not in shown_words(shown):
        return None
    # A moment after the question, as in consoleKeyPrompt.py: wine's console loses the
    # Enter of what arrives before the program's read has begun.
    time.sleep(TYPING_DELAY_SECONDS)
    return b"yes\r"


def main():
    wine, tool = sys.argv[1], sys.argv[2]
    command = [wine, tool, "--simulate", "1", "validate", "--destructive", "--key-env",
               "KQVYRBD_SIM_KEY"]
    status, shown = run(command, answer, LIMIT_SECONDS)
    print(visible(shown).decode(errors="replace"))
    text = shown_words(shown)
    failures = []
    if QUESTION not in text:
        failures.append("no question")
    if b"notconfirmed" in text:
        failures.append("the typed yes was not taken")
    if status != 0 or b"9of9checkspassed" not in text:
        failures.append(f"exit {status}, not 0 with the checks passed")
    for failure in failures:
        print(f"consoleConfirm: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
