// The platform calls a call makes, one by one, and that it makes no heap allocation.
#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {
namespace {

constexpr uint64_t kBoards = 3;

// Selection on the `found`th of three boards (1-based): each interface up to it is listed,
// its path read, opened and asked who it is, and closed again unless it is kept; then
// `requests` requests on the kept board, its close and the release of the list.
constexpr tSystemCalls foundAt(uint64_t found, uint64_t requests) {
  return {.getClassDevs = 1,
          .enumInterfaces = found,
          .getInterfaceDetail = found,
          .createFile = found,
          .deviceIoControl = found + requests,
          .closeHandle = found,
          .destroyInfoList = 1};
}

// No board matches: every interface is tried and closed and the list is stepped past its
// end.
constexpr tSystemCalls kNoneFound{.getClassDevs = 1,
                                  .enumInterfaces = kBoards + 1,
                                  .getInterfaceDetail = kBoards,
                                  .createFile = kBoards,
                                  .deviceIoControl = kBoards,
                                  .closeHandle = kBoards,
                                  .destroyInfoList = 1};

// The first interface does not open: that error ends the work, but the list is still
// stepped to its end without reading, opening, asking or closing anything more.
constexpr tSystemCalls kFirstDidNotOpen{.getClassDevs = 1,
                                        .enumInterfaces = kBoards + 1,
                                        .getInterfaceDetail = 1,
                                        .createFile = 1,
                                        .deviceIoControl = 0,
                                        .closeHandle = 0,
                                        .destroyInfoList = 1};

class tSystemCallTest : public tApiTest, public ::testing::WithParamInterface<tBoardFunction> {
 protected:
  // Three boards with serial numbers 1, 2 and 3; the table's RIN is the last one unless
  // `wantedPresent` is false. With `firstOpens` false, the first one refuses to open.
  void addThreeBoards(bool wantedPresent, bool firstOpens = true) {
    tTestBoard& first = addBoard(kTableRin + 10, 1);
    if (!firstOpens) first.refuseOpen(ERROR_ACCESS_DENIED);
    addBoard(kTableRin + 11, 2);
    addBoard(wantedPresent ? kTableRin : kTableRin + 12, 3);
    emu::resetCallCounts();
  }

  int32_t callFunction() {
    return callWithoutAllocation([] {
      tOutputs outputs;
      return GetParam().call(kTableRin, kKey, outputs);
    });
  }
};

TEST_P(tSystemCallTest, FindingTheLastOfThreeBoards) {
  addThreeBoards(true);
  EXPECT_GE(callFunction(), 0);
  EXPECT_EQ(countedSystemCalls(), foundAt(kBoards, 1));
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

TEST_P(tSystemCallTest, FindingNoBoard) {
  addThreeBoards(false);
  EXPECT_EQ(callFunction(), -410019);
  EXPECT_EQ(countedSystemCalls(), kNoneFound);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

TEST_P(tSystemCallTest, AFirstInterfaceThatCannotBeOpened) {
  addThreeBoards(true, false);
  EXPECT_EQ(callFunction(), -52009);
  EXPECT_EQ(countedSystemCalls(), kFirstDidNotOpen);
  EXPECT_EQ(emu::callCount(emu::eFunction::GetLastError), 1u);  // the error of the open
}

INSTANTIATE_TEST_SUITE_P(Api, tSystemCallTest, ::testing::ValuesIn(boardFunctions()), tCaseName());

// By serial number: one serial request per board tried, then the kept board's RIN; the
// kept board is closed too.
class tSerialNumberCallTest : public tSystemCallTest {
 protected:
  int32_t findSerialNumber(uint64_t serialNum, uint32_t& rin) {
    return callWithoutAllocation([&] { return kqVyrBD_getRINFromSerialNum(serialNum, &rin); });
  }
};

TEST_F(tSerialNumberCallTest, FindingTheSecondOfThreeBoards) {
  addThreeBoards(true);
  uint32_t rin = 0;
  EXPECT_EQ(findSerialNumber(2, rin), 0);
  EXPECT_EQ(rin, kTableRin + 11);
  EXPECT_EQ(countedSystemCalls(), foundAt(2, 1));
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

TEST_F(tSerialNumberCallTest, FindingNoSerialNumber) {
  addThreeBoards(true);
  uint32_t rin = 0;
  EXPECT_EQ(findSerialNumber(4, rin), -410019);
  EXPECT_EQ(countedSystemCalls(), kNoneFound);
  EXPECT_EQ(otherPlatformCalls(), 0u);
}

// An interface that did not open is not asked its serial number.
TEST_F(tSerialNumberCallTest, AFirstInterfaceThatCannotBeOpened) {
  addThreeBoards(true, false);
  uint32_t rin = 0;
  EXPECT_EQ(findSerialNumber(3, rin), -52009);
  EXPECT_EQ(rin, 0xFFFFFFFFu);
  EXPECT_EQ(countedSystemCalls(), kFirstDidNotOpen);
}

}  // namespace
}  // namespace kqvexilbdu::test
