// A state directory shared by processes: what a request wrote survives the process being
// killed the moment the request returned, processes use its boards at once and see each
// other's changes, and one killed in the middle of a request holds up no other.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "sim/hardware/boardMap.h"
#include "sim/state/tSharedRecord.h"
#include "tests/sim/simRequest.h"
#include "tests/sim/stateDirectoryTest.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;
using namespace std::chrono_literals;

constexpr auto kChildTimeLimit = 20s;

// A forked child that runs `work(signal, wait)` and ends: `signal(c)` sends one byte to
// the parent, `wait()` blocks until the parent sends one. The parent waits for the
// child's bytes and for its end with a limit, and kills the child should it still run when
// the test ends.
class tChild {
 public:
  using tWork = std::function<bool(const std::function<void(char)>&, const std::function<void()>&)>;

  explicit tChild(const tWork& work) {
    int toParent[2] = {-1, -1};
    int toChild[2] = {-1, -1};
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      const auto signal = [&](char byte) { (void)!::write(toParent[1], &byte, 1); };
      const auto wait = [&] {
        char byte = 0;
        (void)!::read(toChild[0], &byte, 1);
      };
      ::_exit(work(signal, wait) ? 0 : 1);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    fromChild_ = toParent[0];
    toChild_ = toChild[1];
  }
  ~tChild() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      waitForEnd();
    }
    if (fromChild_ >= 0) ::close(fromChild_);
    if (toChild_ >= 0) ::close(toChild_);
  }
  tChild(const tChild&) = delete;
  tChild& operator=(const tChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The child's next byte, or 0 when none came within the limit.
  char nextByte() const {
    pollfd ready{fromChild_, POLLIN, 0};
    char byte = 0;
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kChildTimeLimit).count())) !=
            1 ||
        ::read(fromChild_, &byte, 1) != 1) {
      return 0;
    }
    return byte;
  }
  void send() const {
    const char byte = 'g';
    (void)!::write(toChild_, &byte, 1);
  }
  void killNow() const { ::kill(pid_, SIGKILL); }
  // The child's wait status once it ended, or -1 when it did not end within the limit.
  int waitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fromChild_ = -1;
  int toChild_ = -1;
  bool ended_ = false;
};

class SimStateProcesses : public tStateDirectoryTest {
 protected:
  SimStateProcesses() : tStateDirectoryTest("kqvyrbd-sim-processes-") {}
};

// SDRAM across pages, flash and a scratch register, through the board's requests.
bool writeThroughRequests(const tSimulatedBoard& board, const std::vector<uint8_t>& data,
                          uint32_t scratch) {
  const tDeviceHandle device(board.path());
  const auto length = static_cast<uint32_t>(data.size());
  return device.isOpen() &&
         device.status(kWriteSdramRequestCode, tWriteSdramInput{100, 0, addressOf(data.data()),
                                                                length, kTestKeyDigest, 0, 0}) ==
             kDriverStatusSuccess &&
         device.status(
             kWriteFlashRequestCode,
             tWriteFlashInput{0, 3, addressOf(data.data()), length, 1, 1, {}, kTestKeyDigest, 0}) ==
             kDriverStatusSuccess &&
         device.status(kWriteBar32RequestCode,
                       tWriteBar32Input{kRegScratchFirst + 4, scratch, kTestKeyDigest, 0}) ==
             kDriverStatusSuccess;
}

void expectWritten(tSimulatedBoard& board, const std::vector<uint8_t>& data, uint32_t scratch) {
  std::vector<uint8_t> back(data.size());
  board.sdram().read(100, back.data(), back.size());
  EXPECT_EQ(back, data);
  board.flash().read(3 * kFlashBankSize, back.data(), back.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(board.readRegister(kRegScratchFirst + 4), scratch);
}

TEST_F(SimStateProcesses, WhatARequestWroteSurvivesTheProcessKilledRightAfter) {
  const std::vector<uint8_t> data = pattern(200'000, 3);
  tChild child([&](const auto& signal, const auto& wait) {
    tSimulatedSystem system(1, directory(), kTestKeyDigest);
    const bool written = writeThroughRequests(system.board(0), data, 0xDEADBEEF);
    signal(written ? 'w' : 'f');
    wait();  // killed here, with the system never destroyed
    return false;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.nextByte(), 'w');
  child.killNow();
  const int status = child.waitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  tSimulatedSystem after(1, directory(), kWrongKeyDigest, 5s);
  expectWritten(after.board(0), data, 0xDEADBEEF);
  EXPECT_EQ(after.board(0).keyDigest(), kTestKeyDigest);
}

// Processes use one directory at once, and each request sees what the last one of any
// process changed: registers, SDRAM and flash, the threshold, the clock.
TEST_F(SimStateProcesses, ProcessesShareTheBoardsLive) {
  const std::vector<uint8_t> data = pattern(100'000, 9);
  // The child is forked first: it inherits no board of the parent's.
  tChild child([&](const auto& signal, const auto& wait) {
    tSimulatedSystem system(2, directory(), kTestKeyDigest);
    signal(writeThroughRequests(system.board(1), data, 0x600D) ? 'w' : 'f');
    wait();  // the parent changed the threshold meanwhile
    signal(system.board(1).state().shutdownThreshold == 77 ? 't' : 'f');
    return true;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.nextByte(), 'w');
  tSimulatedSystem parent(2, directory(), kTestKeyDigest);  // the child's boards live on
  expectWritten(parent.board(1), data, 0x600D);
  const uint64_t clockBefore = parent.board(1).state().clock;
  EXPECT_GE(clockBefore, 3u);  // the child's three requests count on the shared clock
  const tDeviceHandle device(parent.board(1).path());
  ASSERT_EQ(device.status(kWriteTemperatureShutdownThresholdRequestCode,
                          tWriteTemperatureShutdownThresholdInput{77, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  child.send();
  EXPECT_EQ(child.nextByte(), 't');
  EXPECT_EQ(child.waitForEnd(), 0);
}

// Processes killed with SIGKILL at any moment, also in the middle of an SDRAM write and
// holding the board's lock, hold up no other process for long and leave a board that
// loads: the next holder of the lock mends what a dead one left.
TEST_F(SimStateProcesses, ProcessesKilledMidRequestHoldUpNoOne) {
  constexpr int kWriters = 20;
  const std::vector<uint8_t> data = pattern(4 << 20, 5);
  std::vector<std::unique_ptr<tChild>> writers;
  for (int index = 0; index < kWriters; ++index) {
    writers.push_back(std::make_unique<tChild>([&](const auto& signal, const auto&) {
      tSimulatedSystem system(1, directory(), kTestKeyDigest);
      const tDeviceHandle device(system.board(0).path());
      signal('s');
      for (uint32_t round = 0;; ++round) {  // until killed
        device.status(kWriteSdramRequestCode,
                      tWriteSdramInput{(round % 8) * 65536u, 0, addressOf(data.data()),
                                       uint32_t(data.size()), kTestKeyDigest, 0, 0});
      }
      return false;
    }));
    ASSERT_EQ(writers.back()->nextByte(), 's');
  }
  std::optional<tSimulatedSystem> parent(std::in_place, 1, directory(), kTestKeyDigest);
  std::optional<tDeviceHandle> device(std::in_place, parent->board(0).path());
  std::mt19937 random(7);
  auto longest = std::chrono::steady_clock::duration::zero();
  for (auto& writer : writers) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
    writer->killNow();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        device->send<tReadBar32Output>(kReadBar32RequestCode, tReadBar32Input{kRegScratchFirst, 0})
            .statusOut,
        kDriverStatusSuccess);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    const int status = writer->waitForEnd();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  EXPECT_LT(longest, 1s);
  const std::vector<uint8_t> mine = pattern(1000, 11);
  ASSERT_EQ(device->status(kWriteSdramRequestCode,
                           tWriteSdramInput{1u << 24, 0, addressOf(mine.data()),
                                            uint32_t(mine.size()), kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
  device.reset();
  parent.reset();
  // A process that starts now finds a whole board: its page map and state check out.
  tChild reader([&](const auto& signal, const auto&) {
    tSimulatedSystem system(1, directory(), kTestKeyDigest);
    std::vector<uint8_t> back(mine.size());
    system.board(0).sdram().read(1u << 24, back.data(), back.size());
    signal(back == mine ? 'm' : 'x');
    return true;
  });
  EXPECT_EQ(reader.nextByte(), 'm');
  EXPECT_EQ(reader.waitForEnd(), 0);
}

// A board.txt the program may not read is a permission problem, and the message says so
// (as root the child gives up root first, or it could read anything).
TEST_F(SimStateProcesses, AStateThatMayNotBeReadIsCalledSo) {
  { const tSimulatedSystem made(1, directory(), kTestKeyDigest); }
  std::filesystem::permissions(boardFile(1, "board.txt"), std::filesystem::perms::none);
  tChild child([&](const auto& signal, const auto&) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) signal('u');
    try {
      const tSimulatedSystem refused(1, directory(), kTestKeyDigest);
      signal('a');
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      signal(message.find("board.txt: Permission denied") != std::string::npos ? 'p' : 'x');
    }
    return true;
  });
  EXPECT_EQ(child.nextByte(), 'p');
  EXPECT_EQ(child.waitForEnd(), 0);
}

// Bytes of the board's shared record, patched in place as another boot or system would
// have left them.
void patchRecord(const std::filesystem::path& record, size_t offset, const void* bytes,
                 size_t size) {
  std::fstream file(record, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// A reboot (or a power cut) while a request held a board's lock leaves a lock that names a
// thread of a boot that is gone (here a living process of this boot stands in for it, so
// the lock would be waited for forever): the record of another boot has its lock made
// anew, and the board answers.
TEST_F(SimStateProcesses, ALockThatAnEarlierBootLeftHeldIsMadeAnew) {
  { const tSimulatedSystem made(1, directory(), kTestKeyDigest); }
  tChild holder([&](const auto&, const auto& wait) {
    wait();
    return true;
  });
  ASSERT_TRUE(holder.started());
  const auto record = boardFile(1, "board.shared");
  const int32_t owner = holder.pid();
  patchRecord(record, 64, &owner, sizeof owner);  // the mutex's owner word
  const std::string otherBoot = "00000000-1111-2222-3333-444444444444";
  ASSERT_EQ(otherBoot.size(), tSharedRecord::kBootIdSize);
  patchRecord(record, tSharedRecord::kBootIdOffset, otherBoot.data(), otherBoot.size());
  {
    tSimulatedSystem rebooted(1, directory(), kTestKeyDigest);
    const tDeviceHandle device(rebooted.board(0).path());
    EXPECT_EQ(device.status(kWriteBar32RequestCode,
                            tWriteBar32Input{kRegScratchFirst, 0x5EED, kTestKeyDigest, 0}),
              kDriverStatusSuccess);
  }
  // The record now belongs to this boot.
  const std::string bytes = contentsOf(record);
  EXPECT_EQ(bytes.substr(tSharedRecord::kBootIdOffset, tSharedRecord::kBootIdSize),
            std::string(tSharedRecord::currentBootId().data(), tSharedRecord::kBootIdSize));
  holder.send();
  EXPECT_EQ(holder.waitForEnd(), 0);
}

// A lock held by a process this one cannot see (here a living process that holds it and
// never lets go) is waited for, but not silently: after a few seconds the waiter says
// which file holds it up.
TEST_F(SimStateProcesses, ALongWaitForABoardsLockIsReported) {
  { const tSimulatedSystem made(1, directory(), kTestKeyDigest); }
  tChild holder([&](const auto&, const auto& wait) {
    wait();
    return true;
  });
  ASSERT_TRUE(holder.started());
  const int32_t owner = holder.pid();
  patchRecord(boardFile(1, "board.shared"), 64, &owner, sizeof owner);
  const auto report = directory_ / "waiter.stderr";
  tChild waiter([&](const auto&, const auto&) {
    std::FILE* file = std::freopen(report.c_str(), "w", stderr);
    tSimulatedSystem waiting(1, directory(), kTestKeyDigest);
    const tDeviceHandle device(waiting.board(0).path());
    // Waits for as long as the holder lives.
    return file != nullptr && device.status(kWriteBar32RequestCode,
                                            tWriteBar32Input{kRegScratchFirst, 1, kTestKeyDigest,
                                                             0}) == kDriverStatusSuccess;
  });
  ASSERT_TRUE(waiter.started());
  const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
  std::string said;
  while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    said = std::filesystem::exists(report) ? contentsOf(report) : "";
  }
  EXPECT_NE(said.find("lock has been held for more than"), std::string::npos) << said;
  EXPECT_NE(said.find(boardFile(1, "board.shared").string()), std::string::npos) << said;
}

// A record locked the other system's way (a Windows process on the same directory takes a
// named mutex, not the record's) is refused with a message that says so, and left.
TEST_F(SimStateProcesses, ARecordOfTheOtherKindOfLockIsRefused) {
  { const tSimulatedSystem made(1, directory(), kTestKeyDigest); }
  const auto record = boardFile(1, "board.shared");
  const uint32_t windowsLock = 2;
  patchRecord(record, tSharedRecord::kLockKindOffset, &windowsLock, sizeof windowsLock);
  const std::string before = contentsOf(record);
  try {
    const tSimulatedSystem refused(1, directory(), kTestKeyDigest);
    ADD_FAILURE() << "the record was used";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("board.shared: a shared board record locked with a Windows named "
                           "mutex"),
              std::string::npos)
        << message;
  }
  EXPECT_EQ(contentsOf(record), before);
}

// A program killed at any moment while it makes a new state directory leaves no board or a
// whole one: the next program always gets its boards. Bounded in tries and in time; the
// kills land across the whole of the creation (its length is measured first).
TEST_F(SimStateProcesses, AKillWhileABoardIsMadeNeverLeavesItUnusable) {
  constexpr int kTries = 100;
  constexpr auto kTimeLimit = 40s;
  const auto makeAndReport = [&](const auto& signal, const auto&) {
    const tSimulatedSystem system(2, directory(), kTestKeyDigest);
    signal('m');
    return true;
  };
  const auto started = std::chrono::steady_clock::now();
  {
    tChild child(makeAndReport);
    ASSERT_EQ(child.nextByte(), 'm');
    ASSERT_EQ(child.waitForEnd(), 0);
  }
  const auto creation = std::chrono::steady_clock::now() - started;
  std::mt19937 random(17);
  int killedBeforeDone = 0;
  int tries = 0;
  for (; tries < kTries && std::chrono::steady_clock::now() - started < kTimeLimit; ++tries) {
    std::filesystem::remove_all(directory_);
    tChild child(makeAndReport);
    ASSERT_TRUE(child.started());
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(creation) *
                       std::uniform_real_distribution<double>(0.0, 1.2)(random);
    std::this_thread::sleep_for(delay);
    child.killNow();
    const int status = child.waitForEnd();
    if (WIFSIGNALED(status)) ++killedBeforeDone;
    resetPlatform();
    try {
      const tSimulatedSystem after(2, directory(), kTestKeyDigest, 5s);
      EXPECT_EQ(after.boardCount(), 2u);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << "try " << tries << " left the directory unusable: " << error.what();
      break;
    }
  }
  std::printf("creation killed %d times in %d tries (one creation %lld us)\n", killedBeforeDone,
              tries,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(creation).count()));
  EXPECT_GT(killedBeforeDone, 0);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
