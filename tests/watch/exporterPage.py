"""The exporter's page in a real browser: Debian's chromium, headless, loads it from an
exporter on simulated boards, and the DOM it built holds a temperature and a power plot per
board with a line per channel; its screenshot is a PNG of the page with the plots' colours
in it. The page asks for nothing from outside and reads as text.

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


def main():
    tool = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as folder:
        with Exporter(tool, ["--simulate", "2", "exporter", "--interval", "200"], folder) as exporter:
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
        plots = re.findall(r'<svg class="plot" data-quantity="(\w+)"', dom)
        check(plots == ["temperature", "power"] * 2, plots)
        lines = series_of(dom)
        check(len(lines) == 2 * (3 + 3), f"{len(lines)} lines")
        check(all(len(line.split()) >= SAMPLES_DRAWN for line in lines),
              f"lines of fewer than {SAMPLES_DRAWN} samples")
        width, height, colours = png_pixels(screenshot)
        check((width, height) == (WIDTH, HEIGHT), (width, height))
        check(bytes(PLOT_RED) in colours, "no plotted line in the screenshot")
        check(len(colours) > 50, f"{len(colours)} colours: a blank page?")
        if keep:
            shutil.copyfile(screenshot, keep)
        print(f"page: {len(plots)} plots, {len(lines)} lines, screenshot {width}x{height} with "
              f"{len(colours)} colours")
    print("exporter page in chromium: all checks passed")


if __name__ == "__main__":
    main()
