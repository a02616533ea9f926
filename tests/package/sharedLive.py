#!/usr/bin/env python3
"""An application of the installed library keeps the boards of a state directory while
kqvyrbd commands use the same directory: each answers at once, a write of either is the
next read of the other, and processes killed with SIGKILL in the middle of SDRAM writes
hold up neither the application nor `kqvyrbd sensors` for long.

    sharedLive.py TOOL APPLICATION DIRECTORY
"""
import json
import os
import random
import select
import signal
import subprocess
import sys
import time

PROMPT_LIMIT = 1.5  # seconds a command or an answer of the application may take
KILLED_WRITERS = 20

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED " + what, flush=True)


def tool(arguments, environment):
    started = time.monotonic()
    run = subprocess.run([TOOL, "--sim-dir", DIRECTORY, "--json"] + arguments,
                         capture_output=True, text=True, timeout=30, env=environment)
    took = time.monotonic() - started
    check(took < PROMPT_LIMIT, "kqvyrbd %s took %.2f s" % (" ".join(arguments), took))
    check(run.returncode == 0, "kqvyrbd %s: exit %d %s" % (arguments, run.returncode, run.stderr))
    return json.loads(run.stdout) if run.returncode == 0 else {}


class Application:
    def __init__(self, environment):
        self.process = subprocess.Popen([APPLICATION, "live"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, env=environment)
        check(self.line(30) == "ready", "the application started")

    def line(self, limit):
        ready, _, _ = select.select([self.process.stdout], [], [], limit)
        return self.process.stdout.readline().strip() if ready else "(no answer)"

    def ask(self, request):
        started = time.monotonic()
        self.process.stdin.write(request + "\n")
        self.process.stdin.flush()
        answer = self.line(30)
        took = time.monotonic() - started
        check(took < PROMPT_LIMIT, "the application's %r took %.2f s" % (request, took))
        return answer

    def end(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    environment = dict(os.environ, KQVYRBD_SIM_DIR=DIRECTORY)
    environment.pop("KQVYRBD_SIMULATE", None)
    environment.setdefault("KQVYRBD_SIM_KEY", "kqvyrbd-simulated-board")
    application = Application(environment)
    writers = []
    try:
        check(application.ask("write 40 1111") == "status 0", "the application's write")
        read = tool(["bar", "read", "--rin", "1", "--offset", "0x40"], environment)
        check(read.get("value") == 0x1111, "kqvyrbd reads the application's write: %s" % read)
        tool(["bar", "write", "--rin", "1", "--offset", "0x44", "--value", "0x2222",
              "--key-env", "KQVYRBD_SIM_KEY"], environment)
        check(application.ask("read 44") == "value 2222", "the application reads kqvyrbd's write")

        for index in range(KILLED_WRITERS):
            writer = subprocess.Popen([APPLICATION, "hammer", str(index)], env=environment,
                                      stdout=subprocess.PIPE, text=True)
            writers.append(writer)
            ready, _, _ = select.select([writer.stdout], [], [], 30)
            check(bool(ready) and writer.stdout.readline().strip() == "writing",
                  "writer %d started" % index)
        chance = random.Random(3)
        for index, writer in enumerate(writers):
            time.sleep(chance.uniform(0, 0.02))
            writer.send_signal(signal.SIGKILL)
            check(application.ask("read 40") == "value 1111",
                  "the application's read beside the writers")
            if index % 5 == 0:
                check(bool(tool(["sensors", "--rin", "1"], environment)),
                      "kqvyrbd sensors beside the writers")
            writer.wait(30)
            check(writer.returncode == -signal.SIGKILL, "a writer ended by SIGKILL")
        check(application.ask("read 44") == "value 2222", "the board after the kills")
    finally:
        for writer in writers:
            if writer.poll() is None:
                writer.kill()
                writer.wait()
        application.end()
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    TOOL, APPLICATION, DIRECTORY = sys.argv[1:4]
    sys.exit(main())
