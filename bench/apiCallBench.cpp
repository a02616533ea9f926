// What one exported call costs on simulated boards. Every call selects its board anew,
// so the cost grows with the number of interfaces tried before the wanted one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;

constexpr int64_t kBulkBytes = 16 << 20;

// Reads a register of the last of N boards: N interfaces opened and asked for their RIN.
void readBar32OfLastBoard(benchmark::State& state) {
  const auto boards = static_cast<unsigned>(state.range(0));
  tSimulatedSystem system(boards, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  uint32_t value = 0;
  for (auto _ : state) {
    if (kqVyrBD_readBar32(boards, 0, &value) != 0) state.SkipWithError("readBar32 failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(readBar32OfLastBoard)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(64);

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(index * 131);
  return bytes;
}

// One board whose SDRAM the bulk benchmarks move `state.range(0)` bytes of a pattern to
// and from, at its start.
struct tSdramBench {
  explicit tSdramBench(const benchmark::State& state, const std::string& stateDirectory = "")
      : system(1, stateDirectory, kqvexilbdu::emu::simulatedBoardKeyDigest()),
        data(pattern(static_cast<size_t>(state.range(0)))),
        length(static_cast<uint32_t>(data.size())) {}

  // The pattern written once before the timed loop: SDRAM read back is then real memory
  // at both ends (no blank page).
  void writeFirst(benchmark::State& state) const {
    if (write() != 0) state.SkipWithError("writeSdram failed");
  }
  int32_t write() const { return kqVyrBD_writeSdram(1, 0, data.data(), length, key); }
  int32_t read(void* destination) const { return kqVyrBD_readSdram(1, 0, destination, length); }
  // A read into `destination`, or a write of the pattern.
  int32_t transfer(bool reading, void* destination) const {
    return reading ? read(destination) : write();
  }

  tSimulatedSystem system;
  std::vector<uint8_t> data;
  uint32_t length;
  const std::string keyText = kqvexilbdu::emu::simulatedBoardKey();
  const char* key = keyText.c_str();
};

// Bulk transfers: the data moves straight between the caller's buffer and the board.
void readSdram(benchmark::State& state) {
  const tSdramBench sdram(state);
  sdram.writeFirst(state);
  std::vector<uint8_t> buffer(sdram.data.size());
  for (auto _ : state) {
    if (sdram.read(buffer.data()) != 0) state.SkipWithError("readSdram failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(readSdram)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20)->Arg(kBulkBytes);

void writeSdram(benchmark::State& state) {
  const tSdramBench sdram(state);
  for (auto _ : state) {
    if (sdram.write() != 0) state.SkipWithError("writeSdram failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(writeSdram)->Arg(4096)->Arg(64 << 10)->Arg(kBulkBytes);

// The same with the board kept in a state directory: SDRAM is then a file mapped shared.
void sdramInStateDirectory(benchmark::State& state) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("kqvyrbd-bench-" + std::to_string(::getpid()));
  {
    tSdramBench sdram(state, directory.string());
    sdram.writeFirst(state);
    const bool reading = state.range(1) != 0;
    for (auto _ : state) {
      if (sdram.transfer(reading, sdram.data.data()) != 0) {
        state.SkipWithError("SDRAM transfer failed");
      }
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}
BENCHMARK(sdramInStateDirectory)
    ->ArgNames({"bytes", "read"})
    ->Args({kBulkBytes, 1})
    ->Args({kBulkBytes, 0});

// Pages coming into use and going again in a state directory: each round clears flash bank 0
// (its pages go back, their storage punched out of the file) and writes 4 MiB into it (64
// pages come into use, their storage reserved first). The cost of keeping a file's page map
// and its storage right, beside the copy.
void flashPagesInStateDirectory(benchmark::State& state) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("kqvyrbd-bench-flash-" + std::to_string(::getpid()));
  {
    const tSdramBench board(state, directory.string());
    for (auto _ : state) {
      if (kqVyrBD_clearFlash(1, 0, 0, 64 << 20, 1, board.key) != 0 ||
          kqVyrBD_writeFlash(1, 0, 0, board.data.data(), board.length, 0, 0, board.key) != 0) {
        state.SkipWithError("flash clear or write failed");
      }
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}
BENCHMARK(flashPagesInStateDirectory)->Arg(4 << 20);

// The yardstick of the transfers above: the same bytes copied by memcpy between two buffers.
void memcpyOfTheSameBytes(benchmark::State& state) {
  const std::vector<uint8_t> source = pattern(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(memcpyOfTheSameBytes)->Arg(kBulkBytes);

// A transfer and memcpy of the same bytes taken in turns, so that both see the same
// machine (a shared host's memory bandwidth drifts between separate benchmarks); the
// counter "of_memcpy" is the transfer's speed as a share of memcpy's.
void sdramBesideMemcpy(benchmark::State& state) {
  using tClock = std::chrono::steady_clock;
  const tSdramBench sdram(state);
  sdram.writeFirst(state);
  const std::vector<uint8_t>& source = sdram.data;
  std::vector<uint8_t> destination(source.size());
  const bool reading = state.range(1) != 0;
  tClock::duration transfers{};
  tClock::duration copies{};
  for (auto _ : state) {
    const auto start = tClock::now();
    const int32_t status = sdram.transfer(reading, destination.data());
    benchmark::ClobberMemory();
    const auto between = tClock::now();
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
    copies += tClock::now() - between;
    transfers += between - start;
    if (status != 0) state.SkipWithError("SDRAM transfer failed");
  }
  if (transfers.count() > 0) {
    state.counters["of_memcpy"] =
        std::chrono::duration<double>(copies) / std::chrono::duration<double>(transfers);
  }
}
BENCHMARK(sdramBesideMemcpy)
    ->ArgNames({"bytes", "read"})
    ->Args({kBulkBytes, 1})
    ->Args({kBulkBytes, 0});

// Argument errors never reach the platform: the floor of a call.
void rejectedArgument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kqVyrBD_readBar32(1, 0, nullptr));
}
BENCHMARK(rejectedArgument);

}  // namespace

BENCHMARK_MAIN();
