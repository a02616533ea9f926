// Calls side by side: T threads against one thread doing the same calls, taken in turns in
// one run so that both see the same machine (a shared host's load drifts between runs).
//
// Each round first makes the calls of every thread one after the other on this thread,
// then lets T threads make them at once. The counters are calls per second of the whole
// process: "calls_per_s" with T threads, "one_thread_per_s" for the same calls on one
// thread, and "of_one_thread" the first as a multiple of the second. On a machine that
// others use as well, T threads may not get T cores: "cpu_of_one_thread" is the processor
// time a call takes alone as a share of what it takes side by side (1 when threads cost
// each other nothing, whether or not they got their cores), and "cores_used" the cores the
// T threads had on average while they ran together.
//
// Each thread has its board (board k+1 for thread k; the library asks the boards before it
// for their RIN on every call), or every thread uses board 1. The one-thread reference
// makes the very same calls, board for board, so both sides do the same work.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/simulatedKey.h"
#include "sim/tSimulatedSystem.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;
using tClock = std::chrono::steady_clock;

constexpr unsigned kMostThreads = 8;
constexpr uint32_t kSdramBytes = 1 << 20;

// What one thread does in one round: `calls` calls on board `rin`, into its own buffer.
struct tWork {
  uint32_t rin;
  std::vector<uint8_t>* buffer;
  int calls;
};
using tCall = bool (*)(const tWork& work);

// The processor time of the calling thread.
std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool readRegisters(const tWork& work) {
  bool allWell = true;
  for (int call = 0; call < work.calls; ++call) {
    uint32_t value = 0;
    allWell &= kqVyrBD_readBar32(work.rin, 0x008, &value) == 0 && value == work.rin;
  }
  return allWell;
}

bool readSdram(const tWork& work) {
  bool allWell = true;
  for (int call = 0; call < work.calls; ++call) {
    allWell &= kqVyrBD_readSdram(work.rin, 0, work.buffer->data(), kSdramBytes) == 0;
    benchmark::ClobberMemory();
  }
  return allWell;
}

// The yardstick of readSdram: the same bytes copied by memcpy from a source of the
// thread's own, so that the memory's own limit shows beside the transfers'.
bool copyLikeSdram(const tWork& work) {
  thread_local std::vector<uint8_t> source(kSdramBytes, 0x5A);
  for (int call = 0; call < work.calls; ++call) {
    std::memcpy(work.buffer->data(), source.data(), kSdramBytes);
    benchmark::ClobberMemory();
  }
  return true;
}

// T workers that wait at a barrier, each make their round of calls, and meet again.
class tWorkers {
 public:
  tWorkers(std::vector<tWork> work, tCall call)
      : work_(std::move(work)),
        call_(call),
        start_(static_cast<ptrdiff_t>(work_.size() + 1)),
        end_(static_cast<ptrdiff_t>(work_.size() + 1)) {
    for (size_t index = 0; index < work_.size(); ++index) {
      threads_.emplace_back([this, index] { serve(work_[index]); });
    }
  }
  ~tWorkers() {
    stopping_.store(true);
    start_.arrive_and_wait();
    for (std::thread& thread : threads_) thread.join();
  }
  tWorkers(const tWorkers&) = delete;
  tWorkers& operator=(const tWorkers&) = delete;

  // One round on T threads; the time from the start to the last thread's end.
  tClock::duration runTogether() {
    const auto begin = tClock::now();
    start_.arrive_and_wait();
    end_.arrive_and_wait();
    return tClock::now() - begin;
  }
  // The same calls on this thread alone.
  tClock::duration runInTurn() {
    const auto begin = tClock::now();
    const auto cpuBegin = threadCpuTime();
    for (const tWork& work : work_) failed_ |= !call_(work);
    inTurnCpu_ += threadCpuTime() - cpuBegin;
    return tClock::now() - begin;
  }
  // Processor time of every round so far: on T threads (all of them) and on one.
  std::chrono::nanoseconds togetherCpu() const {
    return std::chrono::nanoseconds(togetherCpu_.load());
  }
  std::chrono::nanoseconds inTurnCpu() const { return inTurnCpu_; }
  bool failed() const { return failed_ || workerFailed_.load(); }

 private:
  void serve(const tWork& work) {
    for (;;) {
      start_.arrive_and_wait();
      if (stopping_.load()) return;
      const auto cpuBegin = threadCpuTime();
      if (!call_(work)) workerFailed_.store(true);
      togetherCpu_ += (threadCpuTime() - cpuBegin).count();
      end_.arrive_and_wait();
    }
  }

  std::vector<tWork> work_;
  tCall call_;
  std::barrier<> start_;
  std::barrier<> end_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> workerFailed_{false};
  std::atomic<int64_t> togetherCpu_{0};
  std::chrono::nanoseconds inTurnCpu_{0};
  bool failed_ = false;
  std::vector<std::thread> threads_;
};

// state.range(0) threads; `ownBoards`: thread k on board k+1, else all on board 1.
void sideBySide(benchmark::State& state, tCall call, bool ownBoards, int callsPerRound,
                bool sdram) {
  const auto threads = static_cast<unsigned>(state.range(0));
  tSimulatedSystem system(kMostThreads, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  std::vector<std::vector<uint8_t>> buffers(threads, std::vector<uint8_t>(sdram ? kSdramBytes : 0));
  std::vector<tWork> work;
  for (unsigned index = 0; index < threads; ++index) {
    const uint32_t rin = ownBoards ? index + 1 : 1;
    work.push_back(tWork{rin, &buffers[index], callsPerRound});
    // Real memory at both ends: the SDRAM pages written once, the buffer touched.
    if (sdram && kqVyrBD_writeSdram(rin, 0, buffers[index].data(), kSdramBytes,
                                    kqvexilbdu::emu::simulatedBoardKey().c_str()) != 0) {
      state.SkipWithError("writeSdram failed");
      return;
    }
  }
  tWorkers workers(std::move(work), call);
  tClock::duration together{};
  tClock::duration inTurn{};
  for (auto _ : state) {
    inTurn += workers.runInTurn();
    const tClock::duration round = workers.runTogether();
    together += round;
    state.SetIterationTime(std::chrono::duration<double>(round).count());
  }
  if (workers.failed()) state.SkipWithError("a call failed or answered wrongly");
  const double calls = static_cast<double>(state.iterations()) * callsPerRound * threads;
  const double togetherRate = calls / std::chrono::duration<double>(together).count();
  const double inTurnRate = calls / std::chrono::duration<double>(inTurn).count();
  state.counters["calls_per_s"] = togetherRate;
  state.counters["one_thread_per_s"] = inTurnRate;
  state.counters["of_one_thread"] = togetherRate / inTurnRate;
  state.counters["cores_used"] = std::chrono::duration<double>(workers.togetherCpu()) /
                                 std::chrono::duration<double>(together);
  state.counters["cpu_of_one_thread"] = std::chrono::duration<double>(workers.inTurnCpu()) /
                                        std::chrono::duration<double>(workers.togetherCpu());
}

void registersOwnBoards(benchmark::State& state) {
  sideBySide(state, readRegisters, true, 2000, false);
}
void registersOneBoard(benchmark::State& state) {
  sideBySide(state, readRegisters, false, 2000, false);
}
void sdramOwnBoards(benchmark::State& state) { sideBySide(state, readSdram, true, 40, true); }
void memcpyOwnBuffers(benchmark::State& state) { sideBySide(state, copyLikeSdram, true, 40, true); }

#define KQVYRBD_THREAD_COUNTS \
  ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(registersOwnBoards)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(registersOneBoard)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(sdramOwnBoards)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(memcpyOwnBuffers)->KQVYRBD_THREAD_COUNTS;

}  // namespace

BENCHMARK_MAIN();
