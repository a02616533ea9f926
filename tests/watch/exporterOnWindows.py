"""kqvyrbd.exe's exporter under wine, as shipped (bin\\kqvyrbd.exe with the simulation DLL
in sim\\): it serves /metrics and the page on loopback, a second exporter on its port is
refused, and Ctrl+C (SIGINT, which wine gives the console program as a Ctrl+C event) ends
it with exit code 0.

Usage: exporterOnWindows.py WINE KQVYRBD_EXE"""

import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exporterProcess import Exporter  # noqa: E402

WINE_START_LIMIT_S = 120  # a fresh wine prefix is made on first use


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    wine, tool = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        with Exporter([wine, tool], ["--simulate", "2", "exporter"], folder,
                      start_limit=WINE_START_LIMIT_S) as exporter:
            metrics = exporter.metrics()
            check("kqvyrbd_boards 2\n" in metrics, metrics[:400])
            named = 'kqvyrbd_temperature_celsius{rin="2",channel="0",channel_name="fpga_die"}'
            check(named in metrics, metrics[:400])
            status, _, page = exporter.request("/")
            check(status == 200 and b'<svg class="plot"' in page, status)
            second = subprocess.run(
                [wine, tool, "--simulate", "1", "exporter", "--listen",
                 f"127.0.0.1:{exporter.port}"], capture_output=True, text=True,
                timeout=WINE_START_LIMIT_S, cwd=folder, stdin=subprocess.DEVNULL)
            check(second.returncode != 0 and
                  f"cannot listen on 127.0.0.1:{exporter.port}: " in second.stderr,
                  f"a second exporter on the port: exit {second.returncode}, {second.stderr}")
            check("kqvyrbd_boards 2\n" in exporter.metrics(), "the first exporter after it")
            code, out = exporter.stop(signal.SIGINT, limit=30)
    check(code == 0, f"exit {code}: {out}")
    check("interrupted      yes" in out, out)
    print("exporter under wine: all checks passed")


if __name__ == "__main__":
    main()
