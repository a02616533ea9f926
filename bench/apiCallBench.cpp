// What one exported call costs on simulated boards. Every call selects its board anew,
// so the cost grows with the number of interfaces tried before the wanted one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/simulatedKey.h"
#include "sim/tSimulatedSystem.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;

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
BENCHMARK(readBar32OfLastBoard)->Arg(1)->Arg(4)->Arg(16);

// Bulk transfer: the data moves straight between the caller's buffer and the board.
void readSdram(benchmark::State& state) {
  tSimulatedSystem system(1, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    if (kqVyrBD_readSdram(1, 0, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0) {
      state.SkipWithError("readSdram failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(readSdram)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

// Argument errors never reach the platform: the floor of a call.
void rejectedArgument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kqVyrBD_readBar32(1, 0, nullptr));
}
BENCHMARK(rejectedArgument);

}  // namespace

BENCHMARK_MAIN();
