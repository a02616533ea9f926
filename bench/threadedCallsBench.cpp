// Calls side by side: T threads against one thread doing the same calls, taken in turns in
// one run so that both see the same machine (a shared host's load drifts between runs).
//
// Each round first makes the calls of every thread one after the other on this thread,
// each for an equal share of the round's time, then lets T threads make them at once for
// the whole of it (so that a thread whose calls cost more, on a board further down the
// list, does not keep the others waiting at the round's end). The counters are calls per
// second of the whole
// process: "calls_per_s" with T threads, "one_thread_per_s" for the same calls on one
// thread, and "of_one_thread" the first as a multiple of the second. On a machine that
// others use as well, T threads may not get T cores: "cpu_of_one_thread" is the processor
// time a call takes alone as a share of what it takes side by side (1 when threads cost
// each other nothing, whether or not they got their cores), and "cores_used" the cores the
// T threads had on average while they ran together.
//
// Each thread has its board (board k+1 for thread k; the library asks the boards before it
// for their RIN on every call), or every thread uses board 1. The one-thread reference
// makes the same calls, board for board, for the same share of time each.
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
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;
using tClock = std::chrono::steady_clock;

constexpr unsigned kMostThreads = 8;
constexpr uint32_t kSdramBytes = 1 << 20;

// What one thread does in one round: calls on board `rin`, into its own buffer.
struct tWork {
  uint32_t rin;
  std::vector<uint8_t>* buffer;
};
using tCall = bool (*)(const tWork& work);  // one call; false when it failed

struct tTally {
  int64_t calls = 0;
  bool allWell = true;
};

// Calls until `deadline`, at least one.
tTally callUntil(tCall call, const tWork& work, tClock::time_point deadline) {
  tTally tally;
  do {
    tally.allWell &= call(work);
    ++tally.calls;
  } while (tClock::now() < deadline);
  return tally;
}

// The processor time of the calling thread.
std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool readRegister(const tWork& work) {
  uint32_t value = 0;
  return kqVyrBD_readBar32(work.rin, 0x008, &value) == 0 && value == work.rin;
}

bool readSdram(const tWork& work) {
  const bool done = kqVyrBD_readSdram(work.rin, 0, work.buffer->data(), kSdramBytes) == 0;
  benchmark::ClobberMemory();
  return done;
}

// The yardstick of readSdram: the same bytes copied by memcpy from a source of the
// thread's own, so that the memory's own limit shows beside the transfers'.
bool copyLikeSdram(const tWork& work) {
  thread_local std::vector<uint8_t> source(kSdramBytes, 0x5A);
  std::memcpy(work.buffer->data(), source.data(), kSdramBytes);
  benchmark::ClobberMemory();
  return true;
}

// T workers that wait at a barrier, each make their round of calls, and meet again.
class tWorkers {
 public:
  tWorkers(std::vector<tWork> work, tCall call, tClock::duration round)
      : work_(std::move(work)),
        call_(call),
        round_(round),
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
    deadline_ = begin + round_;  // published to the workers by the barrier
    start_.arrive_and_wait();
    end_.arrive_and_wait();
    return tClock::now() - begin;
  }
  // The same calls on this thread alone, each thread's for its share of the round.
  tClock::duration runInTurn() {
    const auto begin = tClock::now();
    const auto cpuBegin = threadCpuTime();
    const auto share = round_ / static_cast<int>(work_.size());
    for (const tWork& work : work_) {
      const tTally tally = callUntil(call_, work, tClock::now() + share);
      inTurnCalls_ += tally.calls;
      failed_ |= !tally.allWell;
    }
    inTurnCpu_ += threadCpuTime() - cpuBegin;
    return tClock::now() - begin;
  }
  int64_t togetherCalls() const { return togetherCalls_.load(); }
  int64_t inTurnCalls() const { return inTurnCalls_; }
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
      const tTally tally = callUntil(call_, work, deadline_);
      togetherCalls_ += tally.calls;
      if (!tally.allWell) workerFailed_.store(true);
      togetherCpu_ += (threadCpuTime() - cpuBegin).count();
      end_.arrive_and_wait();
    }
  }

  std::vector<tWork> work_;
  tCall call_;
  tClock::duration round_;
  tClock::time_point deadline_{};
  std::atomic<int64_t> togetherCalls_{0};
  int64_t inTurnCalls_ = 0;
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
void sideBySide(benchmark::State& state, tCall call, bool ownBoards, bool sdram) {
  const auto threads = static_cast<unsigned>(state.range(0));
  tSimulatedSystem system(kMostThreads, "", kqvexilbdu::emu::simulatedBoardKeyDigest());
  std::vector<std::vector<uint8_t>> buffers(threads, std::vector<uint8_t>(sdram ? kSdramBytes : 0));
  std::vector<tWork> work;
  for (unsigned index = 0; index < threads; ++index) {
    const uint32_t rin = ownBoards ? index + 1 : 1;
    work.push_back(tWork{rin, &buffers[index]});
    // Real memory at both ends: the SDRAM pages written once, the buffer touched.
    if (sdram && kqVyrBD_writeSdram(rin, 0, buffers[index].data(), kSdramBytes,
                                    kqvexilbdu::emu::simulatedBoardKey().c_str()) != 0) {
      state.SkipWithError("writeSdram failed");
      return;
    }
  }
  tWorkers workers(std::move(work), call, std::chrono::milliseconds(4));
  tClock::duration together{};
  tClock::duration inTurn{};
  for (auto _ : state) {
    inTurn += workers.runInTurn();
    const tClock::duration round = workers.runTogether();
    together += round;
    state.SetIterationTime(std::chrono::duration<double>(round).count());
  }
  if (workers.failed()) state.SkipWithError("a call failed or answered wrongly");
  const double togetherRate = static_cast<double>(workers.togetherCalls()) /
                              std::chrono::duration<double>(together).count();
  const double inTurnRate =
      static_cast<double>(workers.inTurnCalls()) / std::chrono::duration<double>(inTurn).count();
  state.counters["calls_per_s"] = togetherRate;
  state.counters["one_thread_per_s"] = inTurnRate;
  state.counters["of_one_thread"] = togetherRate / inTurnRate;
  state.counters["cores_used"] = std::chrono::duration<double>(workers.togetherCpu()) /
                                 std::chrono::duration<double>(together);
  // Processor time per call, alone against side by side.
  state.counters["cpu_of_one_thread"] = (std::chrono::duration<double>(workers.inTurnCpu()) /
                                         static_cast<double>(workers.inTurnCalls())) /
                                        (std::chrono::duration<double>(workers.togetherCpu()) /
                                         static_cast<double>(workers.togetherCalls()));
}

void registersOwnBoards(benchmark::State& state) { sideBySide(state, readRegister, true, false); }
void registersOneBoard(benchmark::State& state) { sideBySide(state, readRegister, false, false); }
void sdramOwnBoards(benchmark::State& state) { sideBySide(state, readSdram, true, true); }
void memcpyOwnBuffers(benchmark::State& state) { sideBySide(state, copyLikeSdram, true, true); }

#define KQVYRBD_THREAD_COUNTS \
  ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(registersOwnBoards)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(registersOneBoard)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(sdramOwnBoards)->KQVYRBD_THREAD_COUNTS;
BENCHMARK(memcpyOwnBuffers)->KQVYRBD_THREAD_COUNTS;

}  // namespace

BENCHMARK_MAIN();
