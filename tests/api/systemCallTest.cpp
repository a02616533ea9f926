// The platform calls a call makes, one by one, and that it makes no heap allocation.
#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"
#include "tests/support/allocationCounter.h"

namespace kqvexilbdu::test {
namespace {

constexpr uint64_t kBoards = 3;

class tSystemCallTest : public tApiTest, public ::testing::WithParamInterface<tBoardFunction> {
 protected:
  // Three boards; the table's RIN is the last one listed when `wantedPresent`.
  void addThreeBoards(bool wantedPresent) {
    addBoard(kTableRin + 10, 1);
    addBoard(kTableRin + 11, 2);
    addBoard(wantedPresent ? kTableRin : kTableRin + 12, 3);
    emu::resetCallCounts();
  }
};

// Selection on the third of three boards: each interface is listed, its path read, opened
// and asked its RIN; the two that do not match are closed again. Then the function's one
// request, the close of the board and the release of the list.
TEST_P(tSystemCallTest, FindingTheLastOfThreeBoards) {
  addThreeBoards(true);
  tOutputs outputs;
  {
    tAllocationCounter allocations;
    EXPECT_GE(GetParam().call(kTableRin, kKey, outputs), 0);
    EXPECT_EQ(allocations.allocations(), 0u);
  }
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = kBoards,
                              .getInterfaceDetail = kBoards,
                              .createFile = kBoards,
                              .deviceIoControl = kBoards + 1,
                              .closeHandle = kBoards,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

// No board answers: every interface is tried and closed, the list is stepped past its end,
// and the function's request is not sent.
TEST_P(tSystemCallTest, FindingNoBoard) {
  addThreeBoards(false);
  tOutputs outputs;
  {
    tAllocationCounter allocations;
    EXPECT_EQ(GetParam().call(kTableRin, kKey, outputs), -410019);
    EXPECT_EQ(allocations.allocations(), 0u);
  }
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = kBoards + 1,
                              .getInterfaceDetail = kBoards,
                              .createFile = kBoards,
                              .deviceIoControl = kBoards,
                              .closeHandle = kBoards,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

// The first interface cannot be opened: that error ends the work, but the list is still
// stepped to its end without opening, asking or closing anything more.
TEST_P(tSystemCallTest, AFirstInterfaceThatCannotBeOpened) {
  addBoard(kTableRin + 10, 1).refuseOpen(ERROR_ACCESS_DENIED);
  addBoard(kTableRin + 11, 2);
  addBoard(kTableRin, 3);
  emu::resetCallCounts();
  tOutputs outputs;

  EXPECT_EQ(GetParam().call(kTableRin, kKey, outputs), -52009);
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = kBoards + 1,
                              .getInterfaceDetail = 1,
                              .createFile = 1,
                              .deviceIoControl = 0,
                              .closeHandle = 0,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
  EXPECT_EQ(emu::callCount(emu::eFunction::GetLastError), 1u);  // the error of the open
}

INSTANTIATE_TEST_SUITE_P(Api, tSystemCallTest, ::testing::ValuesIn(boardFunctions()), tCaseName());

class tSerialNumberCallTest : public tSystemCallTest {};

// By serial number: one serial request per board tried, the matching board's RIN, and
// every interface closed, the matching one too.
TEST_F(tSerialNumberCallTest, FindingTheSecondOfThreeBoards) {
  addThreeBoards(true);
  uint32_t rin = 0;
  {
    tAllocationCounter allocations;
    EXPECT_EQ(kqVyrBD_getRINFromSerialNum(2, &rin), 0);
    EXPECT_EQ(allocations.allocations(), 0u);
  }
  EXPECT_EQ(rin, kTableRin + 11);
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = 2,
                              .getInterfaceDetail = 2,
                              .createFile = 2,
                              .deviceIoControl = 3,
                              .closeHandle = 2,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

TEST_F(tSerialNumberCallTest, FindingNoSerialNumber) {
  addThreeBoards(true);
  uint32_t rin = 0;
  {
    tAllocationCounter allocations;
    EXPECT_EQ(kqVyrBD_getRINFromSerialNum(4, &rin), -410019);
    EXPECT_EQ(allocations.allocations(), 0u);
  }
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = kBoards + 1,
                              .getInterfaceDetail = kBoards,
                              .createFile = kBoards,
                              .deviceIoControl = kBoards,
                              .closeHandle = kBoards,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

// An interface that did not open is not asked its serial number.
TEST_F(tSerialNumberCallTest, AFirstInterfaceThatCannotBeOpened) {
  addBoard(kTableRin + 10, 1).refuseOpen(ERROR_ACCESS_DENIED);
  addBoard(kTableRin + 11, 2);
  addBoard(kTableRin, 3);
  emu::resetCallCounts();
  uint32_t rin = 0;

  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(3, &rin), -52009);
  EXPECT_EQ(rin, 0xFFFFFFFFu);
  const tSystemCalls expected{.getClassDevs = 1,
                              .enumInterfaces = kBoards + 1,
                              .getInterfaceDetail = 1,
                              .createFile = 1,
                              .deviceIoControl = 0,
                              .closeHandle = 0,
                              .destroyInfoList = 1};
  EXPECT_EQ(countedSystemCalls(), expected);
}

}  // namespace
}  // namespace kqvexilbdu::test
