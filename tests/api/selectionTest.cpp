// Finding the board: by RIN for every board function, by serial number for
// kqVyrBD_getRINFromSerialNum.
#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {
namespace {

using emu::eFunction;

constexpr uint32_t kNoRin = 0xFFFFFFFF;
constexpr int32_t kBoardNotFound = -410019;

class tSelectionTest : public tApiTest {};

// A read that proves which board answered: each board's register reads back its own
// scripted value.
uint32_t readRegister(uint32_t rin, int32_t& code) {
  uint32_t value = 0;
  code = kqVyrBD_readBar32(rin, 0x10, &value);
  return value;
}

TEST_F(tSelectionTest, NoBoardPresentFindsNothingAndOpensNothing) {
  for (const tBoardFunction& function : boardFunctions()) {
    tOutputs outputs;
    EXPECT_EQ(function.call(kTableRin, kKey, outputs), kBoardNotFound) << function.name;
  }
  uint32_t rin = 0x12345678;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0, &rin), kBoardNotFound);
  EXPECT_EQ(rin, kNoRin);
  EXPECT_EQ(emu::callCount(eFunction::CreateFileA), 0u);
  EXPECT_EQ(emu::callCount(eFunction::DeviceIoControl), 0u);
}

TEST_F(tSelectionTest, TheBoardWithTheWantedRinAnswersAndNoLaterBoardIsAsked) {
  tTestBoard& first = addBoard(1);
  tTestBoard& second = addBoard(2);
  tTestBoard& third = addBoard(3);
  second.answer(0x8007601C, {.value = 0x22222222});

  int32_t code = 1;
  EXPECT_EQ(readRegister(2, code), 0x22222222u);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(first.requestCount(), 1u);  // its RIN only
  EXPECT_EQ(second.requestCount(), 2u);
  EXPECT_EQ(third.openCount(), 0u);
}

TEST_F(tSelectionTest, OfTwoBoardsWithTheSameRinTheFirstListedWins) {
  tTestBoard& first = addBoard(5);
  tTestBoard& second = addBoard(5);
  first.answer(0x8007601C, {.value = 0x1111});
  second.answer(0x8007601C, {.value = 0x2222});

  int32_t code = 1;
  EXPECT_EQ(readRegister(5, code), 0x1111u);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(second.openCount(), 0u);
}

TEST_F(tSelectionTest, AFirstInterfaceThatCannotBeOpenedIsTheResultNotBoardNotFound) {
  addBoard(9).refuseOpen(ERROR_ACCESS_DENIED);
  tTestBoard& wanted = addBoard(1, 0x5E5E);

  int32_t code = 0;
  EXPECT_EQ(readRegister(1, code), 0u);
  EXPECT_EQ(code, -52009);
  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x5E5E, &rin), -52009);
  EXPECT_EQ(rin, kNoRin);
  // The interface that did not open answers 0, like a failed serial request, and still
  // is no match for a wanted serial number 0.
  rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0, &rin), -52009);
  EXPECT_EQ(rin, kNoRin);
  // After the first error no further interface is opened, and nothing is sent.
  EXPECT_EQ(wanted.openCount(), 0u);
  EXPECT_EQ(emu::callCount(eFunction::DeviceIoControl), 0u);
}

TEST_F(tSelectionTest, ADriverWarningOnAnEarlierRinReplyIsReturnedAndTheSearchGoesOn) {
  addBoard(1).answer(kGetRinCode, {.value = 1, .status = 9});
  tTestBoard& wanted = addBoard(2);

  int32_t code = 0;
  readRegister(2, code);
  EXPECT_EQ(code, 9);
  // The warning travels on to the board as the caller's current code.
  tSeenRequest seen;
  ASSERT_TRUE(wanted.lastWorkRequest(seen));
  EXPECT_EQ(seen.field(4, 4), 9u);
}

TEST_F(tSelectionTest, ADriverErrorOnAnEarlierRinReplyEndsTheSearch) {
  addBoard(1).answer(kGetRinCode, {.value = 1, .status = -4711});
  tTestBoard& wanted = addBoard(2);

  int32_t code = 0;
  EXPECT_EQ(readRegister(2, code), 0u);
  EXPECT_EQ(code, -4711);
  EXPECT_EQ(wanted.openCount(), 0u);
}

TEST_F(tSelectionTest, ClassThatCannotBeListedGivesTheMappedErrorAndOpensNothing) {
  addBoard(1, 0x77);
  emu::injectFault(eFunction::SetupDiGetClassDevsA, 1, ERROR_NOT_ENOUGH_MEMORY, 1);

  int32_t code = 0;
  readRegister(1, code);
  EXPECT_EQ(code, -52000);
  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x77, &rin), -52000);
  EXPECT_EQ(rin, kNoRin);
  EXPECT_EQ(emu::callCount(eFunction::CreateFileA), 0u);
  EXPECT_EQ(emu::callCount(eFunction::SetupDiDestroyDeviceInfoList), 0u);
}

TEST_F(tSelectionTest, AnInterfacePathTooLongForItsRecordIsTheResult) {
  addBoardAt("\\\\?\\" + std::string(248, 'p'), 1);  // 252 characters
  addBoard(2);

  int32_t code = 0;
  readRegister(2, code);
  EXPECT_EQ(code, -52019);
  EXPECT_EQ(emu::callCount(eFunction::CreateFileA), 0u);
}

TEST_F(tSelectionTest, SerialNumberGivesTheRinOfTheFirstMatchingBoard) {
  addBoard(11, 0x1111222233334444);
  addBoard(12, 0x8000000000000001);
  addBoard(13, 0x8000000000000001);

  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x8000000000000001, &rin), 0);
  EXPECT_EQ(rin, 12u);
  // All 64 bits are compared.
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x0000000000000001, &rin), kBoardNotFound);
  EXPECT_EQ(rin, kNoRin);
}

TEST_F(tSelectionTest, ASerialRequestThatFailsIsNotRecordedAndTheNextBoardIsTried) {
  tTestBoard& failing = addBoard(21, 0x99);
  failing.answer(kGetSerialNumCode, {.systemError = ERROR_GEN_FAILURE});
  addBoard(22, 0x99);

  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x99, &rin), 0);
  EXPECT_EQ(rin, 22u);
  // A board whose request fails counts as serial number 0.
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0, &rin), 0);
  EXPECT_EQ(rin, 21u);
}

TEST_F(tSelectionTest, TheMatchedBoardsRinReplyDecidesTheResult) {
  tTestBoard& warning = addBoard(31, 0xA1);
  warning.answer(kGetRinCode, {.value = 31, .status = 3});
  tTestBoard& failing = addBoard(32, 0xA2);
  failing.answer(kGetRinCode, {.systemError = ERROR_DEVICE_REMOVED});

  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0xA1, &rin), 3);
  EXPECT_EQ(rin, 31u);
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0xA2, &rin), -52020);
  EXPECT_EQ(rin, 0u);  // the failed request's answer; the board was found
}

TEST_F(tSelectionTest, ANullRinPointerIsRejectedBeforeAnySystemCall) {
  addBoard(1, 1);
  const uint64_t before = emu::systemCallCount();
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(1, nullptr), -52005);
  EXPECT_EQ(emu::systemCallCount(), before);
}

}  // namespace
}  // namespace kqvexilbdu::test
