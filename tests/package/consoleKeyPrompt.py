#!/usr/bin/env python3
"""Types a key at kqvyrbd.exe's --key-prompt on a console, as a user does.

Under wine a program on a terminal gets a console of that terminal: ReadConsoleA reads what
is typed there and the console's echo shows it, unless the program turned echo off. The
program runs on a pseudo-terminal; once "key:" shows, the key and Enter are typed. It must
end with exit 0, having written the register with that key, the key must not show, and the
report must begin on the line after the prompt.

Usage: consoleKeyPrompt.py WINE TOOL KEY   (the key of the simulated boards)
"""

import re
import sys
import time

from consoleSession import run, visible

LIMIT_SECONDS = 100
TYPING_DELAY_SECONDS = 1.0


def answer_prompt(key):
    def answer(shown):
        if b"key:" not in visible(shown):
            return None
        # As a user does, a moment after the prompt: wine's console echoes, and loses
        # the Enter of, what arrives before the program's read has begun.
        time.sleep(TYPING_DELAY_SECONDS)
        return key + b"\r"
    return answer


def main():
    wine, tool, key = sys.argv[1], sys.argv[2], sys.argv[3].encode()
    command = [wine, tool, "--simulate", "1", "bar", "write", "--rin", "1", "--offset", "0x40",
               "--value", "0x1234", "--key-prompt"]
    status, shown = run(command, answer_prompt(key), LIMIT_SECONDS)
    text = visible(shown)
    failures = []
    if status != 0:
        failures.append(f"exit {status}, not 0")
    if b"key:" not in text:
        failures.append("no key prompt")
    elif not re.search(rb"key:[ ]*\r*\n", text):
        failures.append("the report began on the prompt's line (the Enter's line end not shown)")
    if b"status0success" not in text.replace(b" ", b""):
        failures.append("the write with the typed key did not succeed")
    if key in shown or key in text:
        failures.append("the key showed on the console")
    print(text.decode(errors="replace"))
    for failure in failures:
        print(f"consoleKeyPrompt: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
