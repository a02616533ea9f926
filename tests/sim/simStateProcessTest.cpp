// A state directory shared by processes: what a request wrote survives the process being
// killed the moment the request returned, and a second process waits for the first
// instead of corrupting the state, or is refused when the first goes on too long.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "sim/hardware/boardMap.h"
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

TEST_F(SimStateProcesses, ASecondProcessWaitsForTheFirstOrIsRefused) {
  const std::vector<uint8_t> data = pattern(100'000, 9);
  tChild child([&](const auto& signal, const auto& wait) {
    tSimulatedSystem system(2, directory(), kTestKeyDigest);
    signal('r');
    wait();  // the parent has been refused meanwhile
    const bool written = writeThroughRequests(system.board(1), data, 0x600D);
    std::this_thread::sleep_for(200ms);  // the parent is waiting for the lock by now
    return written;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.nextByte(), 'r');
  try {
    tSimulatedSystem refused(2, directory(), kTestKeyDigest, 100ms);
    ADD_FAILURE() << "a second system took the directory";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("in use by another program"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(deviceCount(), 0u);
  child.send();
  tSimulatedSystem second(2, directory(), kTestKeyDigest, 10s);  // waits for the child's end
  EXPECT_EQ(child.waitForEnd(), 0);
  expectWritten(second.board(1), data, 0x600D);
}

// The lock is the directory's own: no file deleted or replaced in it lets a second
// program in while the first holds it.
TEST_F(SimStateProcesses, DeletingAFileDoesNotOpenTheLock) {
  tChild child([&](const auto& signal, const auto& wait) {
    const tSimulatedSystem system(1, directory(), kTestKeyDigest);
    signal('h');
    wait();
    return true;
  });
  ASSERT_EQ(child.nextByte(), 'h');
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    if (entry.is_regular_file()) std::filesystem::remove(entry.path());
  }
  std::ofstream(directory_ / ".kqvyrbd.lock") << "";
  try {
    tSimulatedSystem second(1, directory(), kTestKeyDigest, 100ms);
    ADD_FAILURE() << "a second program took the directory";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("in use by another program"), std::string::npos)
        << error.what();
  }
  child.send();
  EXPECT_EQ(child.waitForEnd(), 0);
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
