"""Clients that hold connections do not starve scrapes: 70 clients keep connections open
(half of them kept alive after one answer, half never sending a byte) and 64 trickle a
request a byte at a time, each reconnecting RECONNECT_AFTER_S after it is closed; meanwhile a scrape
every 0.5 s must be answered within 1 s, at least 90 % of them.

Usage: exporterStarvation.py KQVYRBD"""

import json
import os
import selectors
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exporterProcess import Exporter  # noqa: E402

MAX_CONNECTIONS = 64  # the exporter's limit
IDLE_CLIENTS = 70
SLOW_CLIENTS = 64
SCRAPES = 10
SCRAPE_EVERY_S = 0.5
ANSWER_WITHIN_S = 1.0
TRICKLE_EVERY_S = 0.2
RECONNECT_AFTER_S = 0.05
SLOW_REQUEST = b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"s" * 4000


class Holders:
    """The clients that hold connections, all driven by one thread with a selector."""

    def __init__(self, address):
        self.address = address
        self.selector = selectors.DefaultSelector()
        self.stop = threading.Event()
        self.reconnects = 0
        self.waiting = []  # (when, kind) of the clients closed by the server
        self.thread = threading.Thread(target=self.run)

    def connect(self, kind):
        connection = socket.create_connection(self.address, timeout=5)
        connection.setblocking(False)
        if kind == "kept":
            connection.send(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
        self.selector.register(connection, selectors.EVENT_READ, {"kind": kind, "sent": 0})

    def replace(self, key):
        self.selector.unregister(key.fileobj)
        key.fileobj.close()
        self.reconnects += 1
        self.waiting.append((time.monotonic() + RECONNECT_AFTER_S, key.data["kind"]))

    def run(self):
        for index in range(IDLE_CLIENTS):
            self.connect("kept" if index % 2 == 0 else "silent")
        for _ in range(SLOW_CLIENTS):
            self.connect("slow")
        next_trickle = time.monotonic()
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                try:
                    data = key.fileobj.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:  # closed by the server: take its place again soon
                    self.replace(key)
            now = time.monotonic()
            due = [kind for when, kind in self.waiting if when <= now]
            self.waiting = [(when, kind) for when, kind in self.waiting if when > now]
            for kind in due:
                self.connect(kind)
            if time.monotonic() >= next_trickle:
                next_trickle += TRICKLE_EVERY_S
                for key in list(self.selector.get_map().values()):
                    if key.data["kind"] != "slow":
                        continue
                    sent = key.data["sent"]
                    try:
                        key.fileobj.send(SLOW_REQUEST[sent:sent + 1])
                        key.data["sent"] = sent + 1
                    except OSError:
                        self.replace(key)

    def close(self):
        self.stop.set()
        self.thread.join(10)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def timed_scrape(exporter):
    started = time.monotonic()
    try:
        status, _, body = exporter.request("/metrics", timeout=ANSWER_WITHIN_S)
    except OSError:
        return None
    elapsed = time.monotonic() - started
    return elapsed if status == 200 and b"kqvyrbd_boards 2" in body else None


def main():
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        with Exporter(tool, ["--json", "--simulate", "2", "exporter"], folder) as exporter:
            holders = Holders((exporter.host, exporter.port))
            holders.thread.start()
            try:
                time.sleep(1)  # every holder connected and settled
                answered = []
                next_scrape = time.monotonic()
                for _ in range(SCRAPES):
                    answered.append(timed_scrape(exporter))
                    next_scrape += SCRAPE_EVERY_S
                    time.sleep(max(0.0, next_scrape - time.monotonic()))
            finally:
                holders.close()
            code, out = exporter.stop()
        report = json.loads(out)
        within = [elapsed for elapsed in answered if elapsed is not None]
        print(f"{len(within)} of {SCRAPES} scrapes answered within {ANSWER_WITHIN_S} s "
              f"beside {IDLE_CLIENTS} idle and {SLOW_CLIENTS} slow clients "
              f"({holders.reconnects} reconnects); times: "
              f"{', '.join(f'{elapsed * 1000:.0f} ms' for elapsed in within)}")
        if len(within) < 0.9 * SCRAPES:
            raise AssertionError("scrapes starved by clients holding connections")
        if code != 0:
            raise AssertionError(f"exit {code}")
        # Room was made by closing waiting connections, not by refusing the new ones.
        if report["connectionsClosedForRoom"] < IDLE_CLIENTS + SLOW_CLIENTS - MAX_CONNECTIONS:
            raise AssertionError(report)
    print("exporter starvation: all checks passed")


if __name__ == "__main__":
    main()
