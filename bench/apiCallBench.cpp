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
#include "sim/simulatedKey.h"
#include "sim/tSimulatedSystem.h"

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
BENCHMARK(readBar32OfLastBoard)->Arg(1)->Arg(2)->Arg(4)->Arg(16);

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(index * 131);
  return bytes;
}

// Bulk transfers: the data moves straight between the caller's buffer and the board. The
// SDRAM read back was written first, so both ends are real memory (no blank page).
void readSdram(benchmark::State& state) {
  tSimulatedSystem system(1, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  const std::vector<uint8_t> written = pattern(static_cast<size_t>(state.range(0)));
  const auto length = static_cast<uint32_t>(written.size());
  if (kqVyrBD_writeSdram(1, 0, written.data(), length, kqvexilbdu::emu::simulatedBoardKey()) != 0) {
    state.SkipWithError("writeSdram failed");
  }
  std::vector<uint8_t> buffer(written.size());
  for (auto _ : state) {
    if (kqVyrBD_readSdram(1, 0, buffer.data(), length) != 0)
      state.SkipWithError("readSdram failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(readSdram)->Arg(4096)->Arg(1 << 20)->Arg(kBulkBytes);

void writeSdram(benchmark::State& state) {
  tSimulatedSystem system(1, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  const std::vector<uint8_t> data = pattern(static_cast<size_t>(state.range(0)));
  const char* key = kqvexilbdu::emu::simulatedBoardKey();
  for (auto _ : state) {
    if (kqVyrBD_writeSdram(1, 0, data.data(), static_cast<uint32_t>(data.size()), key) != 0) {
      state.SkipWithError("writeSdram failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(writeSdram)->Arg(kBulkBytes);

// The same with the board kept in a state directory: SDRAM is then a file mapped shared.
void sdramInStateDirectory(benchmark::State& state) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("kqvyrbd-bench-" + std::to_string(::getpid()));
  {
    tSimulatedSystem system(1, directory.string(), kqvexilbdu::emu::simulatedBoardKeyDigest());
    std::vector<uint8_t> data = pattern(static_cast<size_t>(state.range(0)));
    const auto length = static_cast<uint32_t>(data.size());
    const char* key = kqvexilbdu::emu::simulatedBoardKey();
    const bool reading = state.range(1) != 0;
    if (kqVyrBD_writeSdram(1, 0, data.data(), length, key) != 0) {
      state.SkipWithError("writeSdram failed");
    }
    for (auto _ : state) {
      const int32_t status = reading ? kqVyrBD_readSdram(1, 0, data.data(), length)
                                     : kqVyrBD_writeSdram(1, 0, data.data(), length, key);
      if (status != 0) state.SkipWithError("SDRAM transfer failed");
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
  tSimulatedSystem system(1, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  const std::vector<uint8_t> source = pattern(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> destination(source.size());
  const auto length = static_cast<uint32_t>(source.size());
  const char* key = kqvexilbdu::emu::simulatedBoardKey();
  const bool reading = state.range(1) != 0;
  if (kqVyrBD_writeSdram(1, 0, source.data(), length, key) != 0) {
    state.SkipWithError("writeSdram failed");
  }
  tClock::duration transfers{};
  tClock::duration copies{};
  for (auto _ : state) {
    const auto start = tClock::now();
    const int32_t status = reading ? kqVyrBD_readSdram(1, 0, destination.data(), length)
                                   : kqVyrBD_writeSdram(1, 0, source.data(), length, key);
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
