// The boards the environment asks for, made at the platform's first use. The one case
// makes that first use itself: nothing before it in the program calls the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/environmentBoards.h"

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

}  // namespace
}  // namespace kqvexilbdu::emu
