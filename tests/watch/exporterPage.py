"""The exporter's page in a real browser: Debian's chromium, headless, loads it from an
exporter on simulated boards, one near its shutdown threshold and one in thermal shutdown,
and the DOM it built holds a temperature and a power plot per board with a line per
channel, the threshold as a line on the temperature plot and each board's state
highlighted; its screenshot is a PNG of the page with the plots' and the states' colours in
it. The page asks for nothing from outside and reads as text.

Usage: exporterPage.py KQVYRBD [SCREENSHOT.png]"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exporterProcess import Exporter  # noqa: E402

WIDTH, HEIGHT = 1100, 1300
BROWSER_LIMIT_S = 90
PLOT_RED = (0xD6, 0x27, 0x28)  # channel 0's line
SAMPLES_DRAWN = 5  # on each line of the plots before the page is looked at
ALARM_RED = (0xCC, 0x00, 0x00)  # a shutdown board's highlight
NEAR_AMBER = (0xFF, 0xCC, 0x66)  # a board near its threshold
SIMULATED_KEY = "kqvyrbd-simulated-board"
NEAR_THRESHOLD = 65  # °C: the simulated FPGA die reads 55 to 58


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def chromium(folder, *arguments):
    profile = tempfile.mkdtemp(dir=folder)  # a new, empty profile for every run
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", f"--user-data-dir={profile}", *arguments]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # chromium refuses to run as root with its sandbox
    # A session of its own: chromium starts helper processes, all ended with it on a timeout.
    browser = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, cwd=folder, start_new_session=True)
    try:
        out, err = browser.communicate(timeout=BROWSER_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(browser.pid, signal.SIGKILL)
        browser.communicate()
        raise AssertionError("chromium did not finish in time")
    check(browser.returncode == 0, f"chromium: {browser.returncode} {err[-2000:]!r}")
    return out.decode(errors="replace")


def png_pixels(path):
    """Width, height and the set of RGB colours of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as png:
        data = png.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    position, compressed, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 6) and interlace == 0, header)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(compressed)
    stride = width * channels
    previous = bytearray(stride)
    colours = set()
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for index in range(stride):
            left = line[index - channels] if index >= channels else 0
            up = previous[index]
            if kind == 1:
                line[index] = (line[index] + left) & 0xFF
            elif kind == 2:
                line[index] = (line[index] + up) & 0xFF
            elif kind == 3:
                line[index] = (line[index] + (left + up) // 2) & 0xFF
            elif kind == 4:
                corner = previous[index - channels] if index >= channels else 0
                guess = left + up - corner
                a, b, c = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[index] = (line[index] + (left if a <= b and a <= c else up if b <= c
                                              else corner)) & 0xFF
        if row % 4 == 0:
            for pixel in range(0, stride, channels):
                colours.add(bytes(line[pixel:pixel + 3]))
        previous = line
    return width, height, colours


def series_of(page):
    return re.findall(r'<polyline class="series"[^>]* points="([^"]+)"', page)


def page_with_history(exporter, samples, limit=60):
    """The page once every line it plots has `samples` samples: the exporter samples at its
    interval on its own, so the history grows while this waits."""
    deadline = time.monotonic() + limit
    while True:
        status, headers, body = exporter.request("/")
        lines = series_of(body.decode())
        drawn = status == 200 and lines and all(len(line.split()) >= samples for line in lines)
        if drawn or time.monotonic() > deadline:
            return status, headers, body
        time.sleep(0.1)


def prepare_boards(tool, folder):
    """Two boards in a state directory: board 1 near its threshold, board 2 in shutdown."""
    key = os.path.join(folder, "board.key")
    with open(key, "w") as out:
        out.write(SIMULATED_KEY)
    for rin, threshold in ((1, NEAR_THRESHOLD), (2, 0)):
        run = subprocess.run([tool, "--sim-dir", "boards", "--simulate", "2", "threshold", "--rin",
                              str(rin), "--value", str(threshold), "--key-file", key], cwd=folder,
                             timeout=30, capture_output=True, text=True)
        check(run.returncode == 0, (rin, run.stdout, run.stderr))


def check_states_and_threshold(dom):
    states = dict(re.findall(r'<section id="board-(\d)" class="board state-\w+" '
                             r'data-state="(\w+)"', dom))
    check(states == {"1": "near", "2": "shutdown"}, states)
    check("NEAR THRESHOLD: hottest" in dom and "THERMAL SHUTDOWN" in dom, "no state said")
    for rin, threshold in (("1", NEAR_THRESHOLD), ("2", 0)):
        section = dom[dom.index(f'<section id="board-{rin}"'):]
        plot = section[:section.index("</svg>")]
        check('data-quantity="temperature"' in plot, plot[:200])
        line = re.search(r'<line class="threshold" data-value="([0-9.]+)"[^>]* y1="([0-9.]+)"',
                         plot)
        check(line and float(line.group(1)) == threshold, f"board {rin}: no threshold line")
        check(28 <= float(line.group(2)) <= 176, f"the threshold line off the plot: {line.group(2)}")
    # The value axis of a power plot starts at 0 at the lowest.
    for plot in re.findall(r'data-quantity="power".*?</svg>', dom, flags=re.S):
        labels = re.findall(r'text-anchor="end">(-?[0-9.]+)</text>', plot)
        check(labels and min(float(label) for label in labels) >= 0, labels)
    for readable in ("temperature 0 (FPGA die)", "thermal shutdown", "sensor faults"):
        check(readable in dom, f"no {readable!r}")
    check("thermalShutdown" not in re.sub(r"<svg.*?</svg>", "", dom, flags=re.S), "camelCase")


def main():
    tool = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as folder:
        prepare_boards(tool, folder)
        with Exporter(tool, ["--sim-dir", "boards", "exporter", "--interval", "200"],
                      folder) as exporter:
            status, headers, body = page_with_history(exporter, SAMPLES_DRAWN)
            page = body.decode()
            check(status == 200 and headers["Content-Type"] == "text/html; charset=utf-8", headers)
            # Nothing from outside: no scripts, no fetched styles, fonts or images.
            check(not re.search(r"<script|<link|<img|@import|url\(|src=", page), "outside resources")
            check(re.search(r'<meta http-equiv="refresh" content="\d+">', page), "no reload")
            text = re.sub(r"<svg.*?</svg>|<style>.*?</style>|<[^>]+>", " ", page, flags=re.S)
            for words in ("Board RIN 1, serial 0x4B51560000010001", "Board RIN 2", "temperature 0",
                          "power 2", "success"):
                check(words in text, f"the page's text lacks {words!r}")

            dom = chromium(folder, "--dump-dom", exporter.url)
            screenshot = os.path.join(folder, "page.png")
            chromium(folder, f"--window-size={WIDTH},{HEIGHT}", f"--screenshot={screenshot}",
                     "--hide-scrollbars", exporter.url)
            code, _ = exporter.stop()
            check(code == 0, f"the exporter ended with {code}")
        check_states_and_threshold(dom)
        plots = re.findall(r'<svg class="plot" data-quantity="(\w+)"', dom)
        check(plots == ["temperature", "power"] * 2, plots)
        lines = series_of(dom)
        check(len(lines) == 2 * (3 + 3), f"{len(lines)} lines")
        check(all(len(line.split()) >= SAMPLES_DRAWN for line in lines),
              f"lines of fewer than {SAMPLES_DRAWN} samples")
        width, height, colours = png_pixels(screenshot)
        check((width, height) == (WIDTH, HEIGHT), (width, height))
        check(bytes(PLOT_RED) in colours, "no plotted line in the screenshot")
        check(bytes(ALARM_RED) in colours and bytes(NEAR_AMBER) in colours,
              "the boards' states are not highlighted in the screenshot")
        check(len(colours) > 50, f"{len(colours)} colours: a blank page?")
        if keep:
            shutil.copyfile(screenshot, keep)
        print(f"page: {len(plots)} plots, {len(lines)} lines, screenshot {width}x{height} with "
              f"{len(colours)} colours")
    print("exporter page in chromium: all checks passed")


if __name__ == "__main__":
    main()
