"""Codes as exceptions and warnings: classes, attributes and where a warning points."""

import os
import pickle
import re
import subprocess
import sys
import warnings

import pytest

import kqvyrbd
from conftest import (
    DRIVER_ABOVE_THRESHOLD,
    DRIVER_KEY_REFUSED,
    DRIVER_READ_ONLY_REGISTER,
    DRIVER_STREAM_EMPTY,
    DRIVER_THERMAL_SHUTDOWN,
    REG_BOARD_ID,
    REPOSITORY,
    REG_SENSOR_FAULT,
)


def test_missing_board_raises_board_not_found():
    with pytest.raises(kqvyrbd.BoardNotFound) as error:
        kqvyrbd.Board(99).read_temperature(0)
    e = error.value
    assert isinstance(e, LookupError) and isinstance(e, kqvyrbd.StatusError)
    assert (e.code, e.name, e.function) == (
        -410019,
        "kVyrStatusBoardNotFound",
        "kqVyrBD_readTemperature",
    )
    assert e.meaning == "no board has the requested RIN or serial number"
    assert str(e) == (
        "kqVyrBD_readTemperature: -410019 kVyrStatusBoardNotFound "
        "(no board has the requested RIN or serial number)"
    )
    copy = pickle.loads(pickle.dumps(e))
    assert type(copy) is kqvyrbd.BoardNotFound and str(copy) == str(e)


@pytest.mark.parametrize(
    "call",
    [
        lambda b, key: b.write_sdram(0, b"", key),  # refused by the library: zero length
        lambda b, key: b.read_bar32(1 << 32),  # refused before the call: wider than 32 bits
        lambda b, key: b.write_bar32(0x40, -1, key),
        lambda b, key: b.write_byte_stream(0, 0, 0, b"x", 256, key),
        lambda b, key: b.write_sdram(0, b"x", "nul\0inside"),
    ],
    ids=["library", "offset", "negative", "flag", "nul-in-key"],
)
def test_invalid_parameters(board, key, call):
    with pytest.raises(kqvyrbd.InvalidParameter) as error:
        call(board, key)
    assert isinstance(error.value, ValueError)
    assert error.value.code == -52005 and error.value.name == "kOrvoStatusInvalidParameter"


def test_wrong_types_are_type_errors(board, key):
    for call in (
        lambda: board.read_bar32(1.0),
        lambda: board.write_bar32(0x40, 1, None),
        lambda: board.write_sdram(0, "text is no buffer", key),
        lambda: board.read_sdram_into(0, b"read-only"),
    ):
        with pytest.raises((TypeError, BufferError)):
            call()


@pytest.mark.parametrize(
    "call, code",
    [
        (lambda b, key: b.write_bar32(REG_BOARD_ID, 1, key), DRIVER_READ_ONLY_REGISTER),
        (lambda b, key: b.write_bar32(0x40, 1, "not the board's key"), DRIVER_KEY_REFUSED),
    ],
)
def test_simulated_driver_errors_keep_their_code_and_have_its_names(board, key, call, code):
    with pytest.raises(kqvyrbd.StatusError) as error:
        call(board, key)
    assert type(error.value) is kqvyrbd.StatusError
    assert error.value.code == code and error.value.source == "simulated driver"
    assert error.value.name == kqvyrbd.status_name(code) and error.value.name.startswith("kDriver")
    assert f"{code} {error.value.name} (the simulated boards' driver: " in str(error.value)


def test_warning_returns_the_result_and_points_at_the_caller(board):
    with pytest.warns(kqvyrbd.StatusWarning) as caught:
        data = board.read_byte_stream(7, 7, 7, 16)  # an empty stream
    assert data == b""
    warning = caught.pop(kqvyrbd.StatusWarning)
    assert (warning.message.code, warning.message.function) == (
        DRIVER_STREAM_EMPTY,
        "kqVyrBD_readByteStream",
    )
    assert warning.filename == __file__


def test_thermal_shutdown_warns_on_readings_and_refuses_fpga_work(key):
    board = kqvyrbd.Board(4)
    board.write_temperature_shutdown_threshold(20, key)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        temperature = board.read_temperature(1)
    assert [w.message.code for w in caught] == [DRIVER_ABOVE_THRESHOLD]
    assert temperature > 20.0
    with pytest.raises(kqvyrbd.StatusError) as error:
        board.write_sdram(0, b"x", key)
    assert error.value.code == DRIVER_THERMAL_SHUTDOWN


def test_status_functions():
    assert kqvyrbd.status_name(0) == "success"
    assert kqvyrbd.status_name(52011) == "kOrvoStatusAsyncIoPending"
    assert kqvyrbd.status_meaning(-52005) == "an invalid parameter"
    assert kqvyrbd.status_name(-420003) == "kDriverStatusKeyRefused"
    assert kqvyrbd.status_meaning(420101) == "byte stream empty: nothing was read"
    assert [kqvyrbd.status_source(c) for c in (-52005, -420003, -420999, 1)] == [
        "library",
        "simulated driver",
        "driver",
        "driver",
    ]
    assert kqvyrbd.status_name(-420999) is None and kqvyrbd.status_meaning(-420999) is None
    error = kqvyrbd.StatusError(-7, "kqVyrBD_readBar32")
    assert (error.name, error.source) == (None, "driver")
    assert "-7 (an error reported by the board's driver)" in str(error)
    assert kqvyrbd.is_error(-1) and not kqvyrbd.is_error(0) and kqvyrbd.is_warning(52011)


def test_frequency_out_of_range_keeps_the_reading(key):
    board = kqvyrbd.Board(2)
    board.write_bar32(REG_SENSOR_FAULT, 1, key)  # counter 3 runs away above the range
    try:
        with pytest.raises(kqvyrbd.FrequencyOutOfRange) as error:
            board.read_fpga_frequency(3)
    finally:
        board.write_bar32(REG_SENSOR_FAULT, 0, key)
    e = error.value
    assert isinstance(e, kqvyrbd.StatusError)
    assert (e.code, e.name) == (-410011, "kVyrStatusFrequencyOutOfRange")
    assert e.frequency > 333330000 and e.detected is True
    assert str(e).endswith(f": {e.frequency} Hz")
    copy = pickle.loads(pickle.dumps(e))
    assert type(copy) is kqvyrbd.FrequencyOutOfRange
    assert (copy.frequency, copy.detected, str(copy)) == (e.frequency, True, str(e))


def test_a_warning_is_shown_at_every_call_of_a_loop():
    # A plain interpreter, as an application runs: the default filters and the package's.
    program = (
        "import kqvyrbd\n"
        "board = kqvyrbd.Board(1)\n"
        "for _ in range(3):\n"
        "    board.read_byte_stream(7, 7, 7, 16)\n"
    )
    environment = dict(os.environ, PYTHONPATH=str(REPOSITORY / "python"))
    environment.pop("PYTHONWARNINGS", None)
    result = subprocess.run(
        [sys.executable, "-c", program],
        env=environment,
        capture_output=True,
        text=True,
        timeout=60,
        check=True,
    )
    shown = [line for line in result.stderr.splitlines() if "StatusWarning" in line]
    assert len(shown) == 3, result.stderr
    assert all(f"kqVyrBD_readByteStream: {DRIVER_STREAM_EMPTY} kDriverStatusStreamEmpty" in line
               for line in shown), result.stderr


def test_the_simulated_driver_codes_match_the_simulation_and_its_guide():
    header = (REPOSITORY / "base/driver/driverStatus.h").read_text().replace("\\\n", " ")
    listed = [
        (int(code), name, meaning)
        for name, code, meaning in re.findall(r'X\((\w+),\s*(-?\d+),\s*"([^"]*)"\)', header)
    ]
    guide = (REPOSITORY / "sim/README.md").read_text()
    rows = [
        (int(code), name, meaning.removesuffix(" (warning)"))
        for code, name, meaning in re.findall(r"\n\| ([+-]?\d+) \| `(\w+)` \| ([^|]+) \|", guide)
    ]
    python = [tuple(entry) for entry in kqvyrbd.SIMULATED_DRIVER_CODES]
    assert listed[0][0] == 0 and listed[1:] == python
    assert [row for row in rows if row[1].startswith("kDriverStatus")] == listed
