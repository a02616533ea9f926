"""Simulated boards for the suite, chosen through the environment before the library loads.

KQVYRBD_SIMULATE gives the boards (4 unless the caller chose); the library is found as an
application finds it (KQVYRBD_LIBRARY, beside the package, the system's loader). Tests
that change a board's configuration or its thermal state use boards of their own, so
that the others see a board in its factory state.
"""

import os
import struct
import sys
import time
import zlib
from pathlib import Path

import pytest

os.environ.setdefault("KQVYRBD_SIMULATE", "4")
os.environ.pop("KQVYRBD_SIM_DIR", None)  # boards in memory: the suite never touches saved ones

REPOSITORY = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "python"))

import kqvyrbd  # noqa: E402

BOARD_COUNT = int(os.environ["KQVYRBD_SIMULATE"])
SIMULATED_KEY = os.environ.get("KQVYRBD_SIM_KEY") or "kqvyrbd-simulated-board"

# The simulated board's map and driver codes (sim/README.md).
REG_BOARD_ID, REG_RIN, REG_THRESHOLD, REG_CPLD_VERSION = 0x000, 0x008, 0x018, 0x01C
REG_IMAGE_SOURCE, REG_IMAGE_VERSION, REG_SCRATCH, REG_SENSOR_FAULT = 0x020, 0x024, 0x040, 0x100
FPGA_IMAGE_ADDRESS = 0x18000000
DRIVER_KEY_REFUSED, DRIVER_READ_ONLY_REGISTER = -420003, -420004
DRIVER_THERMAL_SHUTDOWN, DRIVER_ABOVE_THRESHOLD, DRIVER_STREAM_EMPTY = -420008, 420100, 420101


def serial_of(board_number: int) -> int:
    return 0x4B51560000000000 + board_number * 0x10001


def make_image(magic: bytes, version: int, payload: bytes) -> bytes:
    return struct.pack("<4sIII", magic, version, len(payload), zlib.crc32(payload)) + payload


def wait_until_present(board: kqvyrbd.Board, timeout: float = 10.0) -> None:
    """A reconfigured board leaves the bus for a moment; waits until it answers again."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            board.read_bar32(REG_BOARD_ID)
            return
        except kqvyrbd.BoardNotFound:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.01)


@pytest.fixture(scope="session", autouse=True)
def enough_boards():
    if BOARD_COUNT < 4:
        pytest.fail(f"the suite needs KQVYRBD_SIMULATE=4 or more, not {BOARD_COUNT}")


@pytest.fixture
def key() -> str:
    return SIMULATED_KEY


@pytest.fixture
def board() -> kqvyrbd.Board:
    return kqvyrbd.Board(1)
