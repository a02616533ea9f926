"""A program run on a pseudo-terminal, as a user at a console runs it under wine.

Under wine a program on a terminal gets a console of that terminal: what is typed there
reaches its console input, and the console is drawn on the terminal with cursor moves.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

# The text is what is left without wine's cursor moves.
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def visible(raw):
    return ESCAPE.sub(b"", raw)


def run(command, answer, limit_seconds, size=None):
    """Runs `command` on a new terminal (`size`: (rows, columns)); each time it shows
    something, answer(shown) may give the bytes to type, once. Returns (exit status, or
    None when it had to be killed after `limit_seconds`; everything the terminal showed).
    """
    process, terminal = pty.fork()
    if process == 0:
        if size is not None:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))
        os.execvp(command[0], command)
    shown, typed, status = b"", False, None
    deadline = time.monotonic() + limit_seconds
    while time.monotonic() < deadline:
        if select.select([terminal], [], [], 0.1)[0]:
            try:
                shown += os.read(terminal, 65536)
            except OSError:  # the terminal is gone with its last program
                pass
        if not typed:
            keys = answer(shown)
            if keys is not None:
                os.write(terminal, keys)
                typed = True
        ended, code = os.waitpid(process, os.WNOHANG)
        if ended:
            status = os.waitstatus_to_exitcode(code)
            break
    else:
        os.kill(process, signal.SIGKILL)
        os.waitpid(process, 0)
    try:
        while select.select([terminal], [], [], 0.2)[0]:
            chunk = os.read(terminal, 65536)
            if not chunk:
                break
            shown += chunk
    except OSError:
        pass
    os.close(terminal)
    return status, shown
