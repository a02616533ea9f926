"""The exporter as its tests run it: the built tool started on loopback with simulated
boards in a folder of its own, its address read from the line it prints, and stopped
(SIGTERM, then SIGKILL after a limit) whatever happens in the test."""

import http.client
import os
import re
import select
import signal
import subprocess
import tempfile
import time

BOARD_MEMORIES = 256 * 1024 * 1024  # a mapping this large holds boards' SDRAM and flash
SERVING = re.compile(r"kqvyrbd exporter: serving .* the page (http://[^ ]+/)")


class Exporter:
    def __init__(self, tool, arguments, folder, start_limit=15):
        """`tool` is the tool's path, or a command list that starts it (wine and the .exe)."""
        environment = dict(os.environ)
        # AddressSanitizer (in a sanitized build) keeps freed memory aside by design; the
        # memory checks want it given back as the program does without it. Other builds
        # do not read the variable.
        asan = environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=0"
        command = list(tool) if isinstance(tool, (list, tuple)) else [tool]
        self.process = subprocess.Popen(
            [*command, *arguments, "--listen", "127.0.0.1:0"] if "--listen" not in arguments
            else [*command, *arguments],
            cwd=folder, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            stdin=subprocess.DEVNULL)
        self.url = None
        deadline = time.monotonic() + start_limit
        seen = b""
        while self.url is None:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.stop()
                raise AssertionError(f"the exporter did not start: {seen!r}")
            ready, _, _ = select.select([self.process.stderr], [], [], left)
            if ready:
                seen += os.read(self.process.stderr.fileno(), 4096)
                found = SERVING.search(seen.decode(errors="replace"))
                if found:
                    self.url = found.group(1)
        hostport = self.url[len("http://"):-1]
        self.host, port = hostport.rsplit(":", 1)
        self.port = int(port)

    def request(self, path, method="GET", timeout=10):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def metrics(self):
        status, _, body = self.request("/metrics")
        assert status == 200, status
        return body.decode()

    def rss_kib(self):
        """The exporter's resident memory, less the simulated boards' memories: SDRAM and
        flash are one large mapping reserved whole, whose pages the simulation touches as
        it pleases."""
        total, size = 0, 0
        with open(f"/proc/{self.process.pid}/smaps") as maps:
            for line in maps:
                first = line.split()[0]
                if "-" in first and not first.endswith(":"):
                    start, end = (int(part, 16) for part in first.split("-"))
                    size = end - start
                elif first == "Rss:" and size < BOARD_MEMORIES:
                    total += int(line.split()[1])
        return total

    def stop(self, sig=signal.SIGTERM, limit=10):
        """Ends the exporter; returns its exit code and stdout (killed after `limit` s)."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            out, _ = self.process.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
            raise AssertionError("the exporter did not end on its signal")
        return self.process.returncode, out.decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def run_scenarios(scenarios, names, run, what):
    """Runs the named scenarios (every one when none is named), each in a temporary folder of
    its own: `run(scenario, folder)`."""
    names = names or list(scenarios)
    unknown = [name for name in names if name not in scenarios]
    if unknown:
        raise AssertionError(f"no such scenario: {unknown} (--list names them)")
    for name in names:
        with tempfile.TemporaryDirectory() as folder:
            run(scenarios[name], folder)
        print(f"{what}, {name}: all checks passed")
