"""Every board method on its main path, on simulated boards."""

import pytest

import kqvyrbd
from conftest import (
    FPGA_IMAGE_ADDRESS,
    REG_BOARD_ID,
    REG_CPLD_VERSION,
    REG_IMAGE_SOURCE,
    REG_IMAGE_VERSION,
    REG_RIN,
    REG_SCRATCH,
    REG_THRESHOLD,
    make_image,
    serial_of,
    wait_until_present,
)


def test_board_by_serial_and_by_rin():
    found = kqvyrbd.Board.by_serial(serial_of(2))
    assert found.rin == 2 and found == kqvyrbd.Board(2)
    assert found.read_bar32(REG_RIN) == 2
    assert repr(found) == "kqvyrbd.Board(2)"
    with pytest.raises(kqvyrbd.BoardNotFound) as error:
        kqvyrbd.Board.by_serial(0x1234)
    assert error.value.function == "kqVyrBD_getRINFromSerialNum"


def test_sensors(board):
    assert 55.0 <= board.read_temperature(0) <= 58.0
    assert 20.0 <= board.read_power(0) <= 28.0
    frequency, detected = board.read_fpga_frequency(0)
    assert detected and abs(frequency - 250_000_000) < 1_000_000
    assert board.read_fpga_frequency(2) == (0, False)


def test_registers_and_threshold(key):
    board = kqvyrbd.Board(2)
    assert board.read_bar32(REG_BOARD_ID) == 0x1D0FC0DE
    board.write_bar32(REG_SCRATCH + 4, 0xA5A5F00D, key)
    assert board.read_bar32(REG_SCRATCH + 4) == 0xA5A5F00D
    board.write_temperature_shutdown_threshold(110, key.encode())
    assert board.read_bar32(REG_THRESHOLD) == 110
    board.write_temperature_shutdown_threshold(100, key)


def test_sdram_round_trip_from_every_kind_of_bytes(board, key):
    board.write_sdram(0x1000, b"bytes", key)
    board.write_sdram(0x1005, bytearray(b"-array"), key)
    board.write_sdram(0x100B, memoryview(b"xx-view")[2:], key)
    assert board.read_sdram(0x1000, 16) == b"bytes-array-view"


def test_byte_stream_round_trip(board, key):
    board.write_byte_stream(1, 2, 3, b"first ", 0, key)
    board.write_byte_stream(1, 2, 3, bytearray(b"second"), 0, key)
    assert board.read_byte_stream(1, 2, 3, 4) == b"firs"
    buffer = bytearray(64)
    assert board.read_byte_stream_into(1, 2, 3, buffer) == 8
    assert bytes(buffer[:8]) == b"t second"
    board.write_byte_stream(1, 2, 3, b"dropped", 0, key)
    board.write_byte_stream(1, 2, 3, b"kept", 1, key)  # a nonzero flag drops what was held
    assert board.read_byte_stream(1, 2, 3, 64) == b"kept"


def test_flash_clear_write_read(board, key):
    bank, offset = 2, 0x20000
    board.clear_flash(offset, bank, 0x10000, 0, key)
    assert board.read_flash(offset, bank, 4, 0) == b"\xff" * 4
    board.write_flash(offset, bank, b"\x0f\xf0\x55\xaa", 1, 0, key)
    assert board.read_flash(offset, bank, 4, 0) == b"\x0f\xf0\x55\xaa"
    into = bytearray(2)
    board.read_flash_into(offset + 2, bank, into, 0)
    assert into == b"\x55\xaa"


def test_cpld_and_reconfiguration_from_sdram_and_flash(key):
    board = kqvyrbd.Board(3)
    board.flash_cpld(make_image(b"CPLD", 0x00000207, b"cpld logic"), key)
    assert board.read_bar32(REG_CPLD_VERSION) == 0x00000207

    board.write_fpga_image_to_sdram(make_image(b"FPGA", 0x00020001, b"image" * 100), 1, key)
    board.reconfigure_pcie_device_from_sdram(FPGA_IMAGE_ADDRESS, key)
    wait_until_present(board)
    assert (board.read_bar32(REG_IMAGE_SOURCE), board.read_bar32(REG_IMAGE_VERSION)) == (
        2,
        0x00020001,
    )

    board.clear_flash(0, 1, 0x10000, 0, key)
    board.write_flash(0, 1, make_image(b"FPGA", 0x00030000, b"flash image"), 1, 0, key)
    board.reconfigure_pcie_device_from_flash(0, 1, key)
    wait_until_present(board)
    assert (board.read_bar32(REG_IMAGE_SOURCE), board.read_bar32(REG_IMAGE_VERSION)) == (
        1,
        0x00030000,
    )
