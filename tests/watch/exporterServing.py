"""The exporter as a client sees it: GET and HEAD only, 404 elsewhere, a --textfile that is
always whole, bad clients (garbage, idle, trickling, many at once) that leave it serving
with flat memory over 10,000 scrapes, and SIGTERM or SIGINT ending it with exit code 0.

Usage: exporterServing.py KQVYRBD plain|sanitized [SCENARIO ...]   (every scenario without one)
       exporterServing.py --list                                 (the scenarios, one a line)

Each scenario starts an exporter of its own, so that CTest runs each as a test of its own
and one failure hides none of the others.

In a sanitized build the allocator is the sanitizer's, whose shadow memory and caches warm
up over a few more rounds: growth is allowed up to MEMORY_SLACK_SANITIZED_KIB there, so that
the check still catches a leak of every request without failing on the sanitizer's own. Its
stacks kept aside for use-after-return checks fill over more scrapes still, the later the
busier the machine: the scrapes watched there follow a longer warm-up."""

import collections
import json
import os
import random
import select
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exporterProcess import Exporter, run_scenarios  # noqa: E402

CLIENT_TIMEOUT_MS = 1500
MEMORY_SLACK_KIB = 1024
MEMORY_SLACK_SANITIZED_KIB = 4096
# How much resident memory may grow (KiB) once the first `warmup_scrapes` are answered.
Memory = collections.namedtuple("Memory", "slack_kib warmup_scrapes")
MEMORY_PLAIN = Memory(MEMORY_SLACK_KIB, 1000)
MEMORY_SANITIZED = Memory(MEMORY_SLACK_SANITIZED_KIB, 10000)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def bad_listen_addresses(tool, folder):
    for listen in ("10177", "localhost", "example.org:10177", "127.0.0.1:99999", ":10177"):
        run = subprocess.run([tool, "exporter", "--listen", listen], cwd=folder, timeout=20,
                             capture_output=True, text=True)
        check(run.returncode == 3, f"--listen {listen}: exit {run.returncode} {run.stderr}")
        check("--listen" in run.stderr, run.stderr)


def meaningless_options(tool, folder):
    """A time limit of 0 and a board that is not there are refused before serving."""
    for options, code, said in ((["--client-timeout", "0"], 3, "--client-timeout"),
                                (["--rin", "7"], 2, "kVyrStatusBoardNotFound")):
        run = subprocess.run([tool, "--simulate", "2", "exporter", "--listen", "127.0.0.1:0",
                              *options], cwd=folder, timeout=20, capture_output=True, text=True)
        check(run.returncode == code and said in run.stdout + run.stderr and
              "serving" not in run.stderr, (options, run.returncode, run.stdout, run.stderr))


def textfile_refusals(tool, folder):
    """A --textfile that is a link or not a regular file is refused before anything runs."""
    target = os.path.join(folder, "target.prom")
    with open(target, "w") as out:
        out.write("kept\n")
    link = os.path.join(folder, "link.prom")
    os.symlink(target, link)
    for path in (link, folder):
        run = subprocess.run([tool, "--simulate", "1", "exporter", "--listen", "127.0.0.1:0",
                              "--textfile", path], cwd=folder, timeout=20, capture_output=True,
                             text=True)
        check(run.returncode == 3 and "not a regular file" in run.stderr, (path, run.stderr))
    with open(target) as kept:
        check(kept.read() == "kept\n", "the link's target was written")
    os.remove(link)
    os.remove(target)


def methods(exporter):
    status, headers, body = exporter.request("/metrics")
    check(status == 200 and headers["Content-Type"].startswith("text/plain; version=0.0.4"),
          (status, headers))
    check(b"kqvyrbd_boards 2\n" in body, body[:200])
    status, headers, body = exporter.request("/metrics", "HEAD")
    check(status == 200 and body == b"" and int(headers["Content-Length"]) > 1000,
          (status, headers, body))
    for method in ("POST", "PUT", "DELETE", "OPTIONS"):
        status, headers, _ = exporter.request("/metrics", method)
        check(status == 405 and headers.get("Allow") == "GET, HEAD", (method, status, headers))
    status, _, _ = exporter.request("/nothing-here")
    check(status == 404, status)
    status, headers, body = exporter.request("/?refresh")
    check(status == 200 and headers["Content-Type"].startswith("text/html") and b"<svg" in body,
          (status, headers))


def sweeps(exporter):
    for line in exporter.metrics().splitlines():
        if line.startswith("kqvyrbd_sweeps_total "):
            return int(float(line.split()[1]))
    raise AssertionError("no kqvyrbd_sweeps_total")


def scrapers_share_sweeps(exporter, interval_ms):
    """Many scrapers at once read the boards no more often than once per interval."""
    before, started = sweeps(exporter), time.monotonic()
    for _ in range(3):
        many_at_once(exporter, 40)
    elapsed_ms = (time.monotonic() - started) * 1000
    made = sweeps(exporter) - before
    print(f"{made} sweeps for 120 scrapes and more in {elapsed_ms:.0f} ms")
    check(made <= elapsed_ms / interval_ms + 2, f"{made} sweeps in {elapsed_ms:.0f} ms")


def textfile_always_whole(path):
    """Reads the file while the exporter replaces it every interval: each read is whole."""
    reads = 0
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        with open(path) as text:
            content = text.read()
        check(content.startswith("# HELP kqvyrbd_build_info") and
              "\nkqvyrbd_scrape_duration_seconds " in content and content.endswith("\n"),
              f"a partial textfile: {content[-200:]!r}")
        reads += 1
    folder = os.path.dirname(path)
    check(os.listdir(folder) == ["kqvyrbd.prom"], f"left beside it: {os.listdir(folder)}")
    check(reads > 100, reads)


def stderr_within(exporter, wanted, limit):
    """What the exporter writes on stderr until `wanted` shows, at most `limit` seconds."""
    seen = b""
    deadline = time.monotonic() + limit
    while wanted.encode() not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([exporter.process.stderr], [], [], 0.1)
        if ready:
            seen += os.read(exporter.process.stderr.fileno(), 4096)
    return seen.decode(errors="replace")


def textfile_planted_later(exporter, path):
    """A FIFO planted in the textfile's place later is refused at each write, said once, and
    never opened; the exporter goes on serving, and writes the file again once it is gone."""
    os.remove(path)
    os.mkfifo(path)
    said = stderr_within(exporter, "is not a regular file", 10)
    check("is not a regular file" in said, f"no word of the FIFO: {said!r}")
    said += stderr_within(exporter, "never shown", 0.5)  # several intervals more
    check(said.count("is not a regular file") == 1, f"said more than once: {said!r}")
    check("\nkqvyrbd_boards " in exporter.metrics(), "stopped serving")
    check(stat.S_ISFIFO(os.lstat(path).st_mode), "the FIFO was replaced")
    os.remove(path)
    deadline = time.monotonic() + 10
    while not os.path.isfile(path) and time.monotonic() < deadline:
        time.sleep(0.02)
    check(os.path.isfile(path), "the textfile was not written again")


def open_connection(exporter):
    return socket.create_connection((exporter.host, exporter.port), timeout=10)


def closed_by_server(connection, limit):
    """True when the server closes `connection` (EOF or reset) within `limit` seconds."""
    connection.settimeout(limit)
    try:
        while connection.recv(4096):
            pass
        return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def garbage(exporter, count):
    for index in range(count):
        with open_connection(exporter) as connection:
            connection.sendall(random.randbytes(200 + index) + b"\r\n\r\n")
            answer = b""
            try:
                answer = connection.recv(4096)
            except ConnectionResetError:
                pass
            check(answer == b"" or answer.startswith(b"HTTP/1.1 400"), answer[:100])
    with open_connection(exporter) as connection:  # a head far beyond its limit
        connection.sendall(b"GET /metrics HTTP/1.1\r\nX-Long: " + b"a" * 20000 + b"\r\n\r\n")
        answer = connection.recv(4096)
        check(answer.startswith(b"HTTP/1.1 431"), answer[:100])
    with open_connection(exporter) as connection:  # a body GET may not have
        connection.sendall(b"GET /metrics HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789")
        answer = connection.recv(4096)
        check(answer.startswith(b"HTTP/1.1 413"), answer[:100])


def trickle(connection, stop):
    for byte in b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"s" * 1000:
        if stop.is_set():
            return
        try:
            connection.send(bytes([byte]))
        except OSError:
            return
        time.sleep(0.1)


def many_at_once(exporter, count):
    answered = []
    refused = []

    def scrape():
        try:
            status, _, _ = exporter.request("/metrics", timeout=20)
            answered.append(status)
        except OSError:
            refused.append(1)

    threads = [threading.Thread(target=scrape) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(30)
    check(all(status == 200 for status in answered), answered)
    check(len(answered) + len(refused) == count and len(answered) > 0, (answered, refused))


def bad_clients_round(exporter):
    garbage(exporter, 20)
    idle = [open_connection(exporter) for _ in range(30)]
    stop = threading.Event()
    slow = [open_connection(exporter) for _ in range(4)]
    slow_threads = [threading.Thread(target=trickle, args=(c, stop)) for c in slow]
    for thread in slow_threads:
        thread.start()
    started = time.monotonic()
    check("kqvyrbd_boards 2" in exporter.metrics(), "not serving beside the held connections")
    many_at_once(exporter, 80)
    # The idle and the trickling clients are cut off at the client time limit.
    limit = CLIENT_TIMEOUT_MS / 1000 + 3 - (time.monotonic() - started)
    for connection in idle + slow:
        check(closed_by_server(connection, max(limit, 0.5)), "a client outlived its time limit")
        connection.close()
    stop.set()
    for thread in slow_threads:
        thread.join(5)
    check("kqvyrbd_boards 2" in exporter.metrics(), "not serving after the bad clients")


def room_made_while_answered_clients_leave(exporter, seconds):
    """More clients than the limit hold connections (each back as soon as it is closed)
    while others leave right after their answer: room is made among connections that are
    going away at that moment, and the server must go on accepting and then end."""
    stop = threading.Event()

    def hold():
        while not stop.is_set():
            try:
                with open_connection(exporter) as connection:
                    closed_by_server(connection, 5)
            except OSError:
                pass

    def answered_then_gone():
        while not stop.is_set():
            try:
                with open_connection(exporter) as connection:
                    connection.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
                    connection.recv(100)
            except OSError:
                pass

    threads = [threading.Thread(target=hold) for _ in range(80)]
    threads += [threading.Thread(target=answered_then_gone) for _ in range(40)]
    for thread in threads:
        thread.start()
    time.sleep(seconds)
    stop.set()
    for thread in threads:
        thread.join(10)
    check("kqvyrbd_boards 2" in exporter.metrics(), "not serving after the crowd left")


def scrapes_keep_memory_flat(exporter, watched, memory):
    """`watched` scrapes on one connection after `memory.warmup_scrapes`: the resident memory
    after the warm-up is kept."""
    import http.client
    connection = http.client.HTTPConnection(exporter.host, exporter.port, timeout=10)
    warmup = memory.warmup_scrapes
    baseline = None
    for index in range(warmup + watched):
        connection.request("GET", "/metrics")
        response = connection.getresponse()
        check(response.status == 200, response.status)
        response.read()
        if index == warmup:
            baseline = exporter.rss_kib()
    connection.close()
    grown = exporter.rss_kib() - baseline
    print(f"resident memory after {warmup} scrapes: {baseline} KiB; after {watched} more: "
          f"{baseline + grown} KiB")
    check(grown < memory.slack_kib, f"memory grew by {grown} KiB over {watched} scrapes")


def ends_cleanly(tool, folder, sig):
    with Exporter(tool, ["--json", "--simulate", "2", "exporter"], folder) as exporter:
        exporter.metrics()
        code, out = exporter.stop(sig)
    check(code == 0, f"exit {code} on signal {sig}: {out}")
    report = json.loads(out)
    check(report["command"] == "exporter" and report["exitCode"] == 0 and report["interrupted"],
          report)
    check(report["requestsAnswered"] == 1 and report["listen"] == exporter.url, report)


def serving_arguments(textfile=None):
    arguments = ["--simulate", "2", "exporter", "--interval", "100", "--client-timeout",
                 str(CLIENT_TIMEOUT_MS)]
    return arguments + (["--textfile", textfile] if textfile else [])


def with_exporter(scenario):
    """A scenario on an exporter of its own, which must then stop with exit code 0."""
    def run(tool, folder, memory):
        with Exporter(tool, serving_arguments(), folder) as exporter:
            scenario(exporter, memory)
            code, _ = exporter.stop()
            check(code == 0, f"exit {code}")
    return run


def textfile_whole(tool, folder, memory):
    textfiles = os.path.join(folder, "textfiles")
    os.mkdir(textfiles)
    textfile = os.path.join(textfiles, "kqvyrbd.prom")
    with Exporter(tool, serving_arguments(textfile), folder) as exporter:
        exporter.metrics()
        textfile_always_whole(textfile)
        textfile_planted_later(exporter, textfile)
        code, _ = exporter.stop()
        check(code == 0, f"exit {code}")


def bad_clients_leave_memory_flat(exporter, memory):
    # Two rounds to warm up (the threads' allocator pools fill), then four to watch.
    resident = []
    for _ in range(6):
        bad_clients_round(exporter)
        resident.append(exporter.rss_kib())
    print(f"resident memory after each round of bad clients (KiB): {resident}")
    grown = max(resident[2:]) - resident[1]
    check(grown < memory.slack_kib, f"memory grew by {grown} KiB over four rounds of bad clients")


SCENARIOS = {
    "listen-addresses": lambda tool, folder, memory: bad_listen_addresses(tool, folder),
    "meaningless-options": lambda tool, folder, memory: meaningless_options(tool, folder),
    "textfile-refusals": lambda tool, folder, memory: textfile_refusals(tool, folder),
    "methods": with_exporter(lambda exporter, memory: methods(exporter)),
    "shared-sweeps": with_exporter(lambda exporter, memory: scrapers_share_sweeps(exporter, 100)),
    "textfile-whole": textfile_whole,
    "bad-clients": with_exporter(bad_clients_leave_memory_flat),
    "room-while-leaving": with_exporter(
        lambda exporter, memory: room_made_while_answered_clients_leave(exporter, 10)),
    "scrape-memory": with_exporter(
        lambda exporter, memory: scrapes_keep_memory_flat(exporter, 9000, memory)),
    "ends-on-sigterm": lambda tool, folder, memory: ends_cleanly(tool, folder, signal.SIGTERM),
    "ends-on-sigint": lambda tool, folder, memory: ends_cleanly(tool, folder, signal.SIGINT),
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(SCENARIOS))
        return
    tool = os.path.abspath(sys.argv[1])
    sanitized = len(sys.argv) > 2 and sys.argv[2] == "sanitized"
    memory = MEMORY_SANITIZED if sanitized else MEMORY_PLAIN
    run_scenarios(SCENARIOS, sys.argv[3:], lambda scenario, folder: scenario(tool, folder, memory),
                  "exporter serving")


if __name__ == "__main__":
    main()
