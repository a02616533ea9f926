#!/usr/bin/env python3
"""Rules added with `kqvyrbd sim fault add` reach a running application (a separate
process that keeps its boards) on its next matching request: a status after one request,
once; a 300 ms delay; a request left pending, whose assertion report the application's
KQVYRBD_DEBUG_OUTPUT file receives; an unplug and a plug; and the counts that
`sim fault list --json` shows.

Usage: liveFaults.py KQVYRBD FAULT_PROBE
"""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

TOOL, PROBE = sys.argv[1], sys.argv[2]
BOARD_NOT_FOUND, THERMAL_SHUTDOWN = -410019, -420008


def kqvyrbd(directory, *words, environment=None):
    result = subprocess.run([TOOL, "--json", "--sim-dir", str(directory), *words],
                            capture_output=True, text=True, timeout=60, env=environment)
    if result.returncode != 0:
        sys.exit(f"kqvyrbd {' '.join(words)}: exit {result.returncode}: {result.stderr}")
    return json.loads(result.stdout)


def tool(directory, *words):
    return kqvyrbd(directory, "sim", *words)


class Probe:
    def __init__(self, environment):
        self.process = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=environment)

    def read(self, rin):
        self.process.stdin.write(f"read {rin}\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            sys.exit(f"the probe ended: {self.process.stderr.read()}")
        status, milliseconds = answer.split()
        return int(status), int(milliseconds)

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return self.process.stderr.read()


def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"{what}: got {got}, wanted {wanted}")


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="kqvyrbd-live-faults-") as folder:
        directory = Path(folder) / "boards"
        log = Path(folder) / "debug.log"
        environment = {k: v for k, v in os.environ.items() if not k.startswith("KQVYRBD_")}
        environment.update(KQVYRBD_SIM_DIR=str(directory), KQVYRBD_DEBUG_OUTPUT=str(log))
        probe = Probe(environment)
        try:
            expect("a first read", probe.read(1)[0], 0)

            rule = tool(directory, "fault", "add", "--rin", "1", "--request", "readBar32",
                        "--status", str(THERMAL_SHUTDOWN), "--after", "1")
            expect("after one request", probe.read(1)[0], 0)
            expect("the status, once", probe.read(1)[0], THERMAL_SHUTDOWN)
            expect("then the board's answer", probe.read(1)[0], 0)
            listed = tool(directory, "fault", "list")["rules"]
            expect("the rule's counts", [(r["id"], r["matched"], r["hits"]) for r in listed],
                   [(rule["id"], 3, 1)])

            tool(directory, "fault", "add", "--rin", "2", "--request", "kqVyrBD_readBar32",
                 "--delay-ms", "300")
            status, milliseconds = probe.read(2)
            expect("the delayed read", status, 0)
            if milliseconds < 300:
                failures.append(f"a 300 ms delay took {milliseconds} ms")

            tool(directory, "unplug", "--rin", "2")
            expect("an unplugged board", probe.read(2)[0], BOARD_NOT_FOUND)
            expect("the other board", probe.read(1)[0], 0)
            tool(directory, "plug", "--rin", "2")
            expect("a board plugged in again", probe.read(2)[0], 0)

            tool(directory, "fault", "add", "--rin", "1", "--request", "readBar32", "--pending")
            status, _ = probe.read(1)
            if status >= 0:
                failures.append(f"a request left pending answered {status}")
            expect("after the pending one", probe.read(1)[0], 0)

            # Reset while the application has the boards: made new once, for both processes.
            key = Path(folder) / "key"
            key.write_text("kqvyrbd-simulated-board")
            kqvyrbd(directory, "bar", "write", "--rin", "2", "--offset", "0x40", "--value", "9",
                    "--key-file", str(key))
            tool(directory, "reset")
            expect("a read after the reset", probe.read(2)[0], 0)
            scratch = kqvyrbd(directory, "bar", "read", "--rin", "2", "--offset", "0x40")["value"]
            expect("the scratch register after the reset", scratch, 0)
        finally:
            stderr = probe.stop()
        report = log.read_text(errors="replace") if log.exists() else ""
        if f"[{probe.process.pid}] " not in report:
            failures.append(f"no assertion report in {log}: {report!r} (stderr {stderr!r})")

        # A debugger output file that is a link is not followed: nothing is written through it.
        target = Path(folder) / "elsewhere"
        target.write_text("")
        link = Path(folder) / "debug-link.log"
        link.symlink_to(target)
        environment["KQVYRBD_DEBUG_OUTPUT"] = str(link)
        tool(directory, "fault", "add", "--rin", "1", "--request", "readBar32", "--pending")
        linked = Probe(environment)
        linked.read(1)
        stderr = linked.stop()
        if target.read_text() or "KQVYRBD_DEBUG_OUTPUT" not in stderr:
            failures.append(f"the link was followed or not refused: {stderr!r}")

        # A folder cannot take the output: the message says what to give instead.
        environment["KQVYRBD_DEBUG_OUTPUT"] = folder
        tool(directory, "fault", "add", "--rin", "1", "--request", "readBar32", "--pending")
        in_folder = Probe(environment)
        in_folder.read(1)
        stderr = in_folder.stop()
        if "(Is a directory): give stderr, or the path of a file" not in stderr:
            failures.append(f"a folder as the debugger output: {stderr!r}")
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
