// The sampler on simulated boards: what one sweep reads, that callers share sweeps, the
// ring of history, failed readings, boards that vanish, and callers on many threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/watch/sampler.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::tool::watch {
namespace {

using namespace std::chrono_literals;

class SamplerTest : public ::testing::Test {
 protected:
  emu::tSimulatedSystem system_{2, "", emu::simulatedBoardKeyDigest()};

  static tSamplerOptions every(std::chrono::milliseconds interval) {
    tSamplerOptions options;
    options.interval = interval;
    return options;
  }
};

TEST(SampleRingTest, KeepsTheNewestSamplesOldestFirst) {
  struct tCase {
    size_t capacity;
    int pushed;
    std::vector<int64_t> kept;
  } const cases[] = {{3, 0, {}}, {3, 2, {1, 2}}, {3, 3, {1, 2, 3}}, {3, 7, {5, 6, 7}}, {1, 4, {4}}};
  for (const tCase& test : cases) {
    tSampleRing ring(test.capacity);
    for (int64_t time = 1; time <= test.pushed; ++time) ring.push({time, 0.0, 0});
    std::vector<int64_t> times;
    for (const tSample& sample : ring.ordered()) times.push_back(sample.unixMs);
    EXPECT_EQ(times, test.kept) << test.capacity << " " << test.pushed;
    if (!test.kept.empty()) {
      EXPECT_EQ(ring.ordered(1).at(0).unixMs, test.kept.back());
    }
  }
}

TEST_F(SamplerTest, OneSweepReadsEveryReadingOfEveryBoard) {
  tSampler sampler(every(1h), boardSourceFor(nullptr));
  ASSERT_TRUE(sampler.refresh());
  const tSnapshot snapshot = sampler.snapshot();
  ASSERT_EQ(snapshot.boards.size(), 2u);
  EXPECT_EQ(snapshot.presentBoards(), 2u);
  EXPECT_EQ(snapshot.sweeps, 1u);
  for (const tBoardSnapshot& board : snapshot.boards) {
    SCOPED_TRACE(board.rin);
    EXPECT_TRUE(board.present);
    EXPECT_EQ(board.serialNumber, emu::tSimulatedSystem::defaultSerialNumber(board.rin));
    EXPECT_EQ(board.path, emu::tSimulatedSystem::interfacePath(board.rin));
    EXPECT_TRUE(board.failures.empty());
    // 3 temperatures, 3 powers, 4 counters with their detection, and 3 health registers.
    EXPECT_EQ(board.series.size(), 3u + 3u + 4u + 4u + 3u);
    const tSeriesSnapshot* die = board.find(eQuantity::kTemperature, 0);
    ASSERT_NE(die, nullptr);
    ASSERT_EQ(die->history.size(), 1u);
    EXPECT_TRUE(die->latest()->hasValue());
    EXPECT_GT(die->latest()->value, 20.0);
    EXPECT_NEAR(board.find(eQuantity::kFrequency, 0)->latest()->value, 250e6, 1e3);
    EXPECT_EQ(board.find(eQuantity::kClockDetected, 0)->latest()->value, 1.0);
    EXPECT_EQ(board.find(eQuantity::kClockDetected, 2)->latest()->value, 0.0);
    EXPECT_EQ(board.find(eQuantity::kThermalShutdown)->latest()->value, 0.0);
    EXPECT_EQ(board.find(eQuantity::kShutdownThreshold)->latest()->value, 100.0);
    ASSERT_FALSE(board.identity.empty());
    EXPECT_STREQ(board.identity[0].name, "boardId");
    EXPECT_EQ(board.identity[0].value, 0x1D0FC0DEu);
  }
}

TEST_F(SamplerTest, CallersWithinTheIntervalShareTheLastSweep) {
  tSampler sampler(every(1h), boardSourceFor(nullptr));
  ASSERT_TRUE(sampler.refresh());
  const uint64_t calls = emu::systemCallCount();
  EXPECT_FALSE(sampler.refresh());
  EXPECT_FALSE(sampler.refresh());
  EXPECT_EQ(emu::systemCallCount(), calls);  // nothing reached the boards
  EXPECT_EQ(sampler.snapshot().sweeps, 1u);

  sampler.setInterval(0ms);
  EXPECT_TRUE(sampler.refresh());
  EXPECT_GT(emu::systemCallCount(), calls);
  EXPECT_EQ(sampler.snapshot().sweeps, 2u);
}

TEST_F(SamplerTest, TheHistoryReachesBackItsSpanAndNoFurther) {
  tSamplerOptions options = every(10ms);
  options.historySpan = 20ms;  // three samples
  tSampler sampler(options, boardSourceFor(nullptr));
  for (int sweep = 0; sweep < 5; ++sweep) sampler.sweep();
  const tSnapshot whole = sampler.snapshot(eHistory::kWhole);
  const tSeriesSnapshot* power = whole.boards.at(0).find(eQuantity::kPower, 0);
  ASSERT_NE(power, nullptr);
  ASSERT_EQ(power->history.size(), 3u);
  EXPECT_LE(power->history[0].unixMs, power->history[2].unixMs);
  EXPECT_EQ(power->history[2].unixMs, whole.lastSweepUnixMs);
  ASSERT_TRUE(power->minimum() && power->maximum());
  EXPECT_LE(*power->minimum(), *power->maximum());
  EXPECT_EQ(sampler.snapshot().boards.at(0).find(eQuantity::kPower, 0)->history.size(), 1u);
}

TEST_F(SamplerTest, AFailedReadingHasNoValueAndIsCountedByItsStatus) {
  const char* key = emu::kDefaultSimulatedKey;
  ASSERT_EQ(kqVyrBD_writeBar32(2, 0x100, 1, key), 0);  // counter 3 runs away
  ASSERT_EQ(kqVyrBD_writeTemperatureShutdownThreshold(1, 0, key), 0);
  tSampler sampler(every(0ms), boardSourceFor(nullptr));
  sampler.sweep();
  sampler.sweep();
  const tSnapshot snapshot = sampler.snapshot();
  const tBoardSnapshot& hot = snapshot.boards.at(0);
  EXPECT_EQ(hot.find(eQuantity::kThermalShutdown)->latest()->value, 1.0);
  EXPECT_EQ(hot.find(eQuantity::kShutdownThreshold)->latest()->value, 0.0);
  // In shutdown every reading comes with a warning, and still has its value.
  EXPECT_GT(hot.find(eQuantity::kTemperature, 0)->latest()->status, 0);
  EXPECT_TRUE(hot.find(eQuantity::kTemperature, 0)->latest()->hasValue());

  const tBoardSnapshot& faulty = snapshot.boards.at(1);
  const tSample* runaway = faulty.find(eQuantity::kFrequency, 3)->latest();
  EXPECT_EQ(runaway->status, KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE);
  EXPECT_FALSE(runaway->hasValue());
  EXPECT_FALSE(faulty.find(eQuantity::kClockDetected, 3)->latest()->hasValue());
  EXPECT_EQ(faulty.find(eQuantity::kSensorFaults)->latest()->value, 1.0);
  ASSERT_EQ(faulty.failures.size(), 1u);
  EXPECT_EQ(faulty.failures[0].status, KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE);
  EXPECT_EQ(faulty.failures[0].count, 2u);  // once a sweep, not once for the detection too
  EXPECT_TRUE(faulty.present);
}

TEST_F(SamplerTest, ABoardThatVanishesAfterTheListingDropsOutWithOneFailedReading) {
  const std::vector<tBoardInterface> before = listBoards(nullptr);
  ASSERT_EQ(before.size(), 2u);
  tSampler stale(every(0ms), [&] { return before; });  // board 2 leaves after the listing
  tSampler listing(every(0ms), boardSourceFor(nullptr));
  stale.sweep();
  listing.sweep();
  ASSERT_TRUE(emu::removeDevice(emu::tSimulatedSystem::interfacePath(2).c_str()));
  const uint64_t calls = emu::systemCallCount();
  stale.sweep();
  const auto gone = stale.snapshot().boards.at(1);
  EXPECT_EQ(gone.rin, 2u);
  EXPECT_FALSE(gone.present);
  ASSERT_EQ(gone.failures.size(), 1u);
  EXPECT_EQ(gone.failures[0].status, KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(gone.failures[0].count, 1u);  // the first call failed; no other was made
  const tSeriesSnapshot* first = gone.find(eQuantity::kTemperature, 0);
  EXPECT_FALSE(first->latest()->hasValue());
  EXPECT_TRUE(gone.find(eQuantity::kPower, 0)->latest()->hasValue());  // an older sample
  EXPECT_TRUE(stale.snapshot().boards.at(0).present);
  EXPECT_GT(emu::systemCallCount(), calls);

  // Once the listing no longer has it, it is not read at all, and stays known as gone.
  listing.sweep();
  const tSnapshot listed = listing.snapshot();
  ASSERT_EQ(listed.boards.size(), 2u);
  EXPECT_FALSE(listed.boards[1].present);
  EXPECT_TRUE(listed.boards[1].failures.empty());
  EXPECT_EQ(listed.presentBoards(), 1u);
}

TEST_F(SamplerTest, NamedBoardsOnlyAndOneThatIsNotThereIsCountedMissing) {
  tSamplerOptions options = every(0ms);
  options.rins = {2, 7};
  tSampler sampler(options, boardSourceFor(nullptr));
  sampler.sweep();
  const tSnapshot snapshot = sampler.snapshot();
  ASSERT_EQ(snapshot.boards.size(), 2u);
  EXPECT_EQ(snapshot.boards[0].rin, 2u);
  EXPECT_TRUE(snapshot.boards[0].present);
  EXPECT_EQ(snapshot.boards[1].rin, 7u);
  EXPECT_FALSE(snapshot.boards[1].present);
  EXPECT_TRUE(snapshot.boards[1].path.empty());
  ASSERT_EQ(snapshot.boards[1].failures.size(), 1u);
  EXPECT_EQ(snapshot.boards[1].failures[0].status, KQVYRBD_STATUS_BOARD_NOT_FOUND);
}

TEST_F(SamplerTest, ManyThreadsRefreshAndReadWithoutLosingASweep) {
  tSamplerOptions options = every(0ms);
  options.historySpan = 0ms;
  tSampler sampler(options, boardSourceFor(nullptr));
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        sampler.refresh();
        const tSnapshot seen = sampler.snapshot(eHistory::kWhole);
        EXPECT_EQ(seen.presentBoards(), 2u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sampler.snapshot().sweeps, static_cast<uint64_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace kqvexilbdu::tool::watch
