// What scripted faults cost a request: readBar32 of board 1 of 2, on boards in memory
// (no fault book), in a state directory without rules, and with rules that the request
// matches or not but that never fire. Every request of a state-directory board looks at the
// fault record's change count and, every 20 ms, at the rule file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "include/kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;

// A state directory of the benchmark's own, gone before and after.
struct tDirectory {
  explicit tDirectory(const char* name)
      : path(std::filesystem::temp_directory_path() /
             ("kqvyrbd-bench-" + std::to_string(getpid()) + "-" + name)) {
    std::filesystem::remove_all(path);
  }
  ~tDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

void readBar32Loop(benchmark::State& state) {
  uint32_t value = 0;
  for (auto _ : state) {
    if (kqVyrBD_readBar32(1, 0, &value) != 0) state.SkipWithError("readBar32 failed");
    benchmark::DoNotOptimize(value);
  }
}

void readBar32InMemory(benchmark::State& state) {
  tSimulatedSystem system(2, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  readBar32Loop(state);
}
BENCHMARK(readBar32InMemory);

// Rules that never fire: 0 none; 1 one for the other board; 8 for this board's readBar32,
// each after more requests than the run makes.
void readBar32InStateDirectory(benchmark::State& state) {
  const tDirectory directory("rules");
  std::filesystem::create_directories(directory.path);
  {
    std::ofstream rules(directory.path / "faults.txt");
    if (state.range(0) == 1) rules << "rule id=1 rin=2 request=readBar32 status=-420001\n";
    for (int64_t rule = 1; state.range(0) > 1 && rule <= state.range(0); ++rule) {
      rules << "rule id=" << rule
            << " rin=1 request=readBar32 status=-420001 after=1000000000000\n";
    }
  }
  tSimulatedSystem system(2, directory.path.string(), kqvexilbdu::emu::simulatedBoardKeyDigest());
  readBar32Loop(state);
}
BENCHMARK(readBar32InStateDirectory)->Arg(0)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
