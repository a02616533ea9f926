"""Bulk data moves between the board and the caller's own buffers, with no copy."""

import threading

import pytest

import kqvyrbd

MiB = 1 << 20


def test_read_into_fills_only_the_given_part_of_a_bytearray(board, key):
    board.write_sdram(0x2000, b"ABCDEFGH", key)
    target = bytearray(b"." * 16)
    board.read_sdram_into(0x2000, memoryview(target)[4:12])
    assert target == b"....ABCDEFGH...."


def test_numpy_arrays_are_written_and_filled_in_place(board, key):
    numpy = pytest.importorskip("numpy")
    source = numpy.arange(1024, dtype=numpy.uint32)
    board.write_sdram(0x10000, source, key)
    target = numpy.zeros(1024, dtype=numpy.uint32)
    board.read_sdram_into(0x10000, target)
    assert numpy.array_equal(target, source)
    assert board.read_sdram(0x10000 + 4 * 1000, 4) == (1000).to_bytes(4, "little")

    strided = numpy.zeros(64, dtype=numpy.uint8)[::2]
    with pytest.raises((BufferError, ValueError)):
        board.read_sdram_into(0x10000, strided)
    assert not strided.any()


def test_64_mib_sdram_round_trip(key):
    board = kqvyrbd.Board(2)
    data = bytes(range(256)) * (64 * MiB // 256)
    data = data[:-8] + b"last8byt"
    board.write_sdram(0x04000000, data, key)
    assert board.read_sdram(0x04000000, len(data)) == data
    into = bytearray(len(data))
    board.read_sdram_into(0x04000000, into)
    assert into == data


def test_threads_on_different_boards(key):
    failures = []

    def round_trip(rin: int) -> None:
        try:
            board = kqvyrbd.Board(rin)
            data = bytes([rin]) * (4 * MiB)
            for _ in range(4):
                board.write_sdram(0x08000000, data, key)
                assert board.read_sdram(0x08000000, len(data)) == data
        except Exception as error:  # reported below with its board
            failures.append((rin, error))

    threads = [threading.Thread(target=round_trip, args=(rin,)) for rin in (1, 2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not any(thread.is_alive() for thread in threads)
    assert failures == []
