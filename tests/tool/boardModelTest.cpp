// What the tool knows of a board's map: nothing of a real board's, so that its driver, not
// the simulated board's sizes, decides what a transfer may reach. (The simulated board's
// sizes and banks are held against commands in toolTransferTest.cpp.)
#include <gtest/gtest.h>

#include "tools/kqvyrbd/library/boardModel.h"

namespace kqvexilbdu::tool {
namespace {

TEST(ToolBoardModel, ARealBoardsMapIsNotKnown) {
  constexpr tBoardModel real = tBoardModel::of(nullptr);
  EXPECT_FALSE(real.known());
  for (const tBoardMemory& memory : {kSdram, kFlashBank, kFpgaImageRegion, kCpldData}) {
    EXPECT_FALSE(real.sizeOf(memory).has_value()) << memory.name;
  }
  EXPECT_FALSE(real.flashBankCount().has_value());
}

}  // namespace
}  // namespace kqvexilbdu::tool
