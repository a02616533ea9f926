// Calls side by side on simulated boards, through the library's public API: threads on
// their own boards and threads on one board, each checking the answers it gets, and the
// counts (the boards' clocks, the platform's call counts) exactly what the calls add up to;
// with the boards in a state directory, what the threads wrote is there for the next run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "source/user/keyDigest.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;

constexpr const char* kKey = "boards side by side";
constexpr unsigned kBoards = 4;
constexpr unsigned kThreads = 8;
constexpr uint32_t kSdramPiece = 4096;

// Who calls which board: each thread its own (two threads on each board when there are
// more threads than boards), or every thread board 1.
enum class eSharing { kOwnBoards, kOneBoard };

uint32_t boardOf(eSharing sharing, unsigned thread) {
  return sharing == eSharing::kOneBoard ? 1 : thread % kBoards + 1;
}

// A value that names the thread and the round, so that a mix-up shows.
uint32_t stamp(unsigned thread, unsigned round) { return 0x5100'0000u | thread << 16 | round; }

// One round of one thread's calls on board `rin`; every answer is checked, and each thread
// uses its own scratch register, SDRAM piece and byte stream, so that the last write it
// reads back is its own. Returns how many answers were wrong.
int oneRound(uint32_t rin, unsigned thread, unsigned round) {
  int wrong = 0;
  uint32_t value = 0;
  wrong += kqVyrBD_readBar32(rin, kRegRin, &value) != 0 || value != rin;

  const uint32_t scratch = kRegScratchFirst + 4 * thread;
  wrong += kqVyrBD_writeBar32(rin, scratch, stamp(thread, round), kKey) != 0;
  wrong += kqVyrBD_readBar32(rin, scratch, &value) != 0 || value != stamp(thread, round);

  std::array<uint32_t, kSdramPiece / 4> piece;
  piece.fill(stamp(thread, round));
  const uint32_t address = thread * kSdramPiece;
  wrong += kqVyrBD_writeSdram(rin, address, piece.data(), kSdramPiece, kKey) != 0;
  std::array<uint32_t, kSdramPiece / 4> back{};
  wrong += kqVyrBD_readSdram(rin, address, back.data(), kSdramPiece) != 0 || back != piece;

  const uint32_t word = stamp(thread, round);
  uint32_t streamed = 0;
  uint32_t bytesRead = 0;
  wrong += kqVyrBD_writeByteStream(rin, thread, 0, 0, &word, sizeof word, 1, kKey) != 0;
  wrong += kqVyrBD_readByteStream(rin, thread, 0, 0, &streamed, sizeof streamed, &bytesRead) != 0 ||
           bytesRead != sizeof word || streamed != word;

  double temperature = 0;
  wrong += kqVyrBD_readTemperature(rin, 0, &temperature) != 0 || temperature < 55.0 ||
           temperature > 58.0;
  uint32_t found = 0;
  wrong += kqVyrBD_getRINFromSerialNum(tSimulatedSystem::defaultSerialNumber(rin), &found) != 0 ||
           found != rin;
  return wrong;
}

struct tCounts {
  std::array<uint64_t, kBoards> requests{};
  uint64_t deviceIoControls = 0;
  uint64_t opens = 0;
};

tCounts countsNow(tSimulatedSystem& system) {
  tCounts counts;
  for (unsigned index = 0; index < kBoards; ++index) {
    counts.requests[index] = system.board(index).requestCount();
  }
  counts.deviceIoControls = callCount(eFunction::DeviceIoControl);
  counts.opens = callCount(eFunction::CreateFileA);
  return counts;
}

struct tCase {
  const char* name;
  eSharing sharing;
  bool inStateDirectory;
};

class SideBySide : public ::testing::TestWithParam<tCase> {
 protected:
  void SetUp() override {
    resetPlatform();
    if (GetParam().inStateDirectory) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "kqvyrbd-side-by-side-XXXXXX").string();
      ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
      directory_ = pattern;
    }
    system_ = std::make_unique<tSimulatedSystem>(kBoards, directory_, keyDigest(kKey));
  }
  void TearDown() override {
    system_.reset();
    EXPECT_EQ(openHandleCount(), 0u);
    EXPECT_EQ(handleMisuseCount(), 0u);
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  std::string directory_;
  std::unique_ptr<tSimulatedSystem> system_;
};

TEST_P(SideBySide, EveryThreadGetsItsOwnAnswersAndEveryRequestIsCounted) {
  constexpr unsigned kRounds = 40;
  const eSharing sharing = GetParam().sharing;

  // What one round of each thread adds to the counts, measured alone first.
  std::vector<tCounts> perRound(kThreads);
  for (unsigned thread = 0; thread < kThreads; ++thread) {
    const tCounts before = countsNow(*system_);
    ASSERT_EQ(oneRound(boardOf(sharing, thread), thread, 0), 0);
    const tCounts after = countsNow(*system_);
    for (unsigned index = 0; index < kBoards; ++index) {
      perRound[thread].requests[index] = after.requests[index] - before.requests[index];
    }
    perRound[thread].deviceIoControls = after.deviceIoControls - before.deviceIoControls;
    perRound[thread].opens = after.opens - before.opens;
  }

  const tCounts before = countsNow(*system_);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread, sharing, &wrong] {
      for (unsigned round = 1; round <= kRounds; ++round) {
        wrong += oneRound(boardOf(sharing, thread), thread, round);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);

  tCounts expected = before;
  for (const tCounts& round : perRound) {
    for (unsigned index = 0; index < kBoards; ++index) {
      expected.requests[index] += kRounds * round.requests[index];
    }
    expected.deviceIoControls += kRounds * round.deviceIoControls;
    expected.opens += kRounds * round.opens;
  }
  const tCounts after = countsNow(*system_);
  EXPECT_EQ(after.requests, expected.requests);
  EXPECT_EQ(after.deviceIoControls, expected.deviceIoControls);
  EXPECT_EQ(after.opens, expected.opens);
  // Each thread's last writes are what its board keeps, also in the next run of a state
  // directory.
  if (!directory_.empty()) {
    system_.reset();
    system_ = std::make_unique<tSimulatedSystem>(kBoards, directory_, keyDigest(kKey));
  }
  for (unsigned thread = 0; thread < kThreads; ++thread) {
    const uint32_t rin = boardOf(sharing, thread);
    uint32_t scratch = 0;
    EXPECT_EQ(kqVyrBD_readBar32(rin, kRegScratchFirst + 4 * thread, &scratch), 0);
    EXPECT_EQ(scratch, stamp(thread, kRounds)) << "thread " << thread;
    std::array<uint32_t, kSdramPiece / 4> piece{};
    EXPECT_EQ(kqVyrBD_readSdram(rin, thread * kSdramPiece, piece.data(), kSdramPiece), 0);
    EXPECT_EQ(piece[0], stamp(thread, kRounds)) << "thread " << thread;
    EXPECT_EQ(piece.back(), stamp(thread, kRounds)) << "thread " << thread;
  }
}

// A board that reconfigures leaves the bus and comes back on its own; calls on the other
// boards meanwhile neither fail nor wait for it. It is the last board: a call that finds
// a board after it by listing the interfaces may meet it leaving between the list and the
// open, and ends with that error, as it would with a real board.
TEST(SideBySideReconfiguration, OtherBoardsAnswerWhileOneComesAndGoes) {
  constexpr unsigned kReconfigurations = 10;
  constexpr unsigned kCallers = 3;
  resetPlatform();
  {
    tSimulatedSystem system(kBoards, "", keyDigest(kKey));
    constexpr uint32_t kComingAndGoing = kBoards;
    system.board(kComingAndGoing - 1).setReconfigurationTime(std::chrono::milliseconds(5));
    const std::vector<uint8_t> payload(1000, 0x42);
    const std::vector<uint8_t> image = makeImage(kFpgaImageMagic, 0x00060001, payload);
    ASSERT_EQ(kqVyrBD_writeFpgaImageToSdram(kComingAndGoing, image.data(),
                                            static_cast<uint32_t>(image.size()), 1, kKey),
              0);

    std::atomic<bool> reconfiguring{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (unsigned thread = 0; thread < kCallers; ++thread) {
      callers.emplace_back([thread, &reconfiguring, &wrong] {
        // Boards 1 to 3, with scratch registers and streams of their own.
        const uint32_t rin = thread + 1;
        for (unsigned round = 0; round < 5 || reconfiguring.load(); ++round) {
          wrong += oneRound(rin, thread, round);
        }
      });
    }
    tSimulatedBoard& board = system.board(kComingAndGoing - 1);
    for (unsigned count = 1; count <= kReconfigurations; ++count) {
      EXPECT_EQ(kqVyrBD_reconfigurePCIeDeviceFromSdram(kComingAndGoing, kFpgaImageAddress, kKey),
                0);
      ASSERT_TRUE(board.waitUntilPresent());
      uint32_t reconfigurations = 0;
      EXPECT_EQ(kqVyrBD_readBar32(kComingAndGoing, kRegReconfigurationCount, &reconfigurations), 0);
      EXPECT_EQ(reconfigurations, count);
    }
    reconfiguring.store(false);
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
  }
  EXPECT_EQ(openHandleCount(), 0u);
  EXPECT_EQ(handleMisuseCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, SideBySide,
    ::testing::Values(tCase{"OwnBoards", eSharing::kOwnBoards, false},
                      tCase{"OneBoard", eSharing::kOneBoard, false},
                      tCase{"OwnBoardsInStateDirectory", eSharing::kOwnBoards, true},
                      tCase{"OneBoardInStateDirectory", eSharing::kOneBoard, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kqvexilbdu::emu::test
