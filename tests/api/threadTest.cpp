// Calls on several threads at once, on the same board and on different boards: each
// call opens its own handle, so every call gets its own board's answers and no handle is
// shared or left behind.
#include <atomic>
#include <thread>
#include <vector>

#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"

namespace kqvexilbdu::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 150;

struct tBoardFacts {
  uint32_t rin;
  uint64_t serialNum;
  uint32_t registerValue;
  int32_t temperature;  // thousandths
};

constexpr tBoardFacts kBoards[] = {
    {0x101, 0xAAAA000000000001, 0xA0A0A0A0, 21500},
    {0x202, 0xBBBB000000000002, 0xB0B0B0B0, -7250},
};

class tThreadTest : public tApiTest {};

// One round of the calls one thread makes on `facts`' board; counts what was wrong.
int checkOneRound(const tBoardFacts& facts) {
  int wrong = 0;
  uint32_t value = 0;
  wrong += kqVyrBD_readBar32(facts.rin, 0x40, &value) != 0 || value != facts.registerValue;
  double temperature = 0;
  wrong += kqVyrBD_readTemperature(facts.rin, 1, &temperature) != 0 ||
           temperature != facts.temperature / 1000.0;
  uint32_t rin = 0;
  wrong += kqVyrBD_getRINFromSerialNum(facts.serialNum, &rin) != 0 || rin != facts.rin;
  wrong += kqVyrBD_writeBar32(facts.rin, 0x44, 1, "key") != 0;
  return wrong;
}

TEST_F(tThreadTest, CallsOnManyThreadsGetTheirOwnBoardsAnswers) {
  for (const tBoardFacts& facts : kBoards) {
    tTestBoard& board = addBoard(facts.rin, facts.serialNum);
    board.answer(0x8007601C, {.value = facts.registerValue});
    board.answer(0x80076010, {.value = static_cast<uint32_t>(facts.temperature)});
  }

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([index, &wrong] {
      for (int round = 0; round < kRounds; ++round) {
        // Half the threads stay on one board, the others alternate between both.
        const size_t board = index % 2 == 0 ? 0 : static_cast<size_t>(round % 2);
        wrong += checkOneRound(kBoards[board]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(emu::openHandleCount(), 0u);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
