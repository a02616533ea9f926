// What boards in a state directory cost beside boards in memory: one request on a board
// every process shares, processes side by side on boards of one directory, and a new
// directory's first use with 64 boards.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;

// A fresh folder under the system's temporary one, removed with its object.
class tScratchDirectory {
 public:
  explicit tScratchDirectory(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("kqvyrbd-bench-" + name + "-" + std::to_string(::getpid()))) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ~tScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  tScratchDirectory(const tScratchDirectory&) = delete;
  tScratchDirectory& operator=(const tScratchDirectory&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A register read and a register write on board 1: in memory (shared 0) or in a state
// directory (shared 1), where each takes the board's lock in its shared record.
void registerRequest(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const bool writing = state.range(1) != 0;
  const tScratchDirectory directory("register");
  const tSimulatedSystem system(1, shared ? directory.path() : "",
                                kqvexilbdu::emu::simulatedBoardKeyDigest());
  const std::string key = kqvexilbdu::emu::simulatedBoardKey();
  uint32_t value = 0;
  for (auto _ : state) {
    const int32_t status = writing ? kqVyrBD_writeBar32(1, 0x40, ++value, key.c_str())
                                   : kqVyrBD_readBar32(1, 0x40, &value);
    if (status != 0) state.SkipWithError("register request failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(registerRequest)->ArgNames({"shared", "write"})->ArgsProduct({{0, 1}, {0, 1}});

// Runs `work(k)` in `processes` forked processes (k = 1 to processes), each with the boards
// of `directory` made first; the seconds from their common start to the end of the last,
// or a negative figure when one failed.
template <typename tWork>
double secondsOfProcesses(unsigned processes, unsigned boards, const std::string& directory,
                          tWork&& work) {
  int go[2] = {-1, -1};
  if (::pipe(go) != 0) return -1;
  std::vector<pid_t> children;
  for (unsigned index = 1; index <= processes; ++index) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(go[1]);
      bool worked = false;
      {
        const tSimulatedSystem system(boards, directory, 0);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // all start together
        worked = work(index);
      }
      ::_exit(worked ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  // Each child makes its boards before it reads the pipe; the clock starts at the go.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  ::close(go[1]);
  bool failed = false;
  for (const pid_t child : children) {
    int status = 0;
    failed |=
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -1 : seconds;
}

// N processes, each reading the registers of its own board of one state directory, against
// one process making the same calls on the same boards in turn (so that each board costs
// what it costs in both). `of_one_process`: the N processes' calls per second over N times
// the one process's.
void processesOnOwnBoards(benchmark::State& state) {
  constexpr unsigned kCallsPerBoard = 20'000;
  const auto boards = static_cast<unsigned>(state.range(0));
  const tScratchDirectory directory("processes");
  { const tSimulatedSystem made(boards, directory.path(), 0); }
  const auto calls = [](unsigned board, unsigned count) {
    uint32_t value = 0;
    bool worked = true;
    for (unsigned call = 0; call < count; ++call) {
      worked &= kqVyrBD_readBar32(board, 0x40, &value) == 0;
    }
    return worked;
  };
  double sideBySide = 0;
  double oneProcess = 0;
  for (auto _ : state) {
    const double alone = secondsOfProcesses(1, boards, directory.path(), [&](unsigned) {
      bool worked = true;
      for (unsigned round = 0; round < kCallsPerBoard / 100; ++round) {
        for (unsigned board = 1; board <= boards; ++board) worked &= calls(board, 100);
      }
      return worked;
    });
    const double together =
        secondsOfProcesses(boards, boards, directory.path(),
                           [&](unsigned board) { return calls(board, kCallsPerBoard); });
    if (alone < 0 || together < 0) {
      state.SkipWithError("a process's calls failed");
      break;
    }
    state.SetIterationTime(together);
    sideBySide += together;
    oneProcess += alone;
  }
  const double allCalls = double(boards) * kCallsPerBoard * double(state.iterations());
  state.counters["calls_per_s"] = allCalls / sideBySide;
  state.counters["one_process_per_s"] = allCalls / oneProcess;
  state.counters["of_one_process"] = oneProcess / (double(boards) * sideBySide);
}
BENCHMARK(processesOnOwnBoards)
    ->ArgName("processes")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first use of 64 boards: made in memory (directory 0), or made in a new state
// directory (directory 1), as the first command on a new folder makes them.
void firstUseOf64Boards(benchmark::State& state) {
  const bool inDirectory = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<tScratchDirectory> directory(std::in_place, "first-use");
    state.ResumeTiming();
    {
      const tSimulatedSystem system(64, inDirectory ? directory->path() : "", 0);
      benchmark::DoNotOptimize(system.boardCount());
    }
    state.PauseTiming();
    directory.reset();  // its removal is no part of the use
    state.ResumeTiming();
  }
}
BENCHMARK(firstUseOf64Boards)->ArgName("directory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
