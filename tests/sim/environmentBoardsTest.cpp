// The boards the environment asks for, made at the platform's first use. The one case
// makes that first use itself: nothing before it in the program calls the library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/environment/environmentBoards.h"

namespace kqvexilbdu::emu {
namespace {

// Threads that meet the platform for the first time together all wait for the one that
// makes the boards, and all find them; what the variables say afterwards changes nothing.
TEST(EnvironmentBoards, ThreadsThatCallFirstAtOnceAllFindTheBoards) {
  ::setenv(kSimulateVariable, "3", 1);
  ::unsetenv(kSimDirectoryVariable);
  constexpr unsigned kThreads = 12;
  std::latch start(kThreads);
  std::vector<int32_t> statuses(kThreads, 1);
  std::vector<std::thread> threads;
  for (unsigned index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      double temperature = 0.0;
      start.arrive_and_wait();
      statuses[index] = kqVyrBD_readTemperature(index % 3 + 1, 0, &temperature);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int32_t status : statuses) EXPECT_EQ(status, KQVYRBD_STATUS_SUCCESS);
  ASSERT_NE(environmentBoards(), nullptr);
  EXPECT_EQ(environmentBoards()->boardCount(), 3u);
  EXPECT_EQ(environmentProblem(), nullptr);

  ::setenv(kSimulateVariable, "1", 1);
  double temperature = 0.0;
  EXPECT_EQ(kqVyrBD_readTemperature(3, 0, &temperature), KQVYRBD_STATUS_SUCCESS);
  EXPECT_EQ(environmentBoards()->boardCount(), 3u);
}

// The problem line shows the variable's value escaped and cut: one line, nothing a
// terminal acts on. The test program runs again as a fresh process (whose first library
// call meets the platform first), with its stderr in a pipe.
TEST(EnvironmentBoards, AProblemShowsTheValueEscapedOnOneLine) {
  constexpr const char* kChildVariable = "KQVYRBD_TEST_PROBLEM_CHILD";
  if (std::getenv(kChildVariable) != nullptr) {
    double temperature = 0.0;
    std::_Exit(kqVyrBD_readTemperature(1, 0, &temperature) == KQVYRBD_STATUS_BOARD_NOT_FOUND ? 0
                                                                                             : 1);
  }
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipeEnds[1], 2);
    ::setenv(kChildVariable, "1", 1);
    ::setenv(kSimulateVariable, ("\x1b[2J\n7" + std::string(5000, '9')).c_str(), 1);
    ::unsetenv(kSimDirectoryVariable);
    ::execl("/proc/self/exe", "environment-child",
            "--gtest_filter=EnvironmentBoards.AProblemShowsTheValueEscapedOnOneLine", nullptr);
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string message;
  char bytes[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0;) {
    message.append(bytes, size_t(got));
  }
  ::close(pipeEnds[0]);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_NE(message.find("KQVYRBD_SIMULATE=\"\\x1b[2J\\n7999"), std::string::npos) << message;
  EXPECT_NE(message.find("(5006 bytes)"), std::string::npos) << message;
  EXPECT_EQ(message.find('\x1b'), std::string::npos);
  EXPECT_EQ(message.find('\n'), message.size() - 1);
}

}  // namespace
}  // namespace kqvexilbdu::emu
