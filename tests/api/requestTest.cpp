// What each board function sends, and what it returns for each kind of answer.
#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {
namespace {

constexpr int32_t kDriverWarning = 0x3A;
constexpr int32_t kDriverError = -0x7BCD;

class tRequestTest : public tApiTest, public ::testing::WithParamInterface<tBoardFunction> {
 protected:
  // The one request the function sent after the selection; fails the test without one.
  tSeenRequest workRequest(const tTestBoard& board) {
    tSeenRequest seen;
    EXPECT_TRUE(board.lastWorkRequest(seen)) << "no request sent";
    return seen;
  }
};

TEST_P(tRequestTest, SendsItsArgumentsTheKeyDigestAndTheCurrentCode) {
  const tBoardFunction& function = GetParam();
  tTestBoard& board = addBoard(kTableRin);
  // A warning from the selection is the caller's current code when the request leaves.
  board.answer(kGetRinCode, {.value = kTableRin, .status = kDriverWarning});
  tOutputs outputs;

  EXPECT_EQ(function.call(kTableRin, kKey, outputs), kDriverWarning);
  EXPECT_EQ(board.requestCount(), 2u);  // its RIN, then the function's one request
  const tSeenRequest seen = workRequest(board);
  EXPECT_EQ(seen.code, function.code);
  EXPECT_EQ(seen.inputLength, function.inputLength);
  EXPECT_EQ(seen.outputLength, function.outputLength);
  for (const tField& field : function.arguments) {
    EXPECT_EQ(seen.field(field.offset, field.width), field.value) << "at offset " << field.offset;
  }
  if (function.digestOffset) {
    EXPECT_EQ(seen.field(*function.digestOffset, 4), kKeyDigest);
  }
  EXPECT_EQ(seen.field(function.statusInOffset, 4), static_cast<uint32_t>(kDriverWarning));
}

TEST_P(tRequestTest, ReturnsWhatTheDriverOrTheSystemReports) {
  const tBoardFunction& function = GetParam();
  struct tOutcome {
    tReply reply;
    int32_t code;
  };
  const tOutcome outcomes[] = {
      {{.value = 5000, .status = 0}, 0},
      {{.value = 5000, .status = kDriverWarning}, kDriverWarning},
      {{.value = 5000, .status = kDriverError}, kDriverError},
      {{.systemError = ERROR_GEN_FAILURE}, -52003},
      {{.systemError = ERROR_DEVICE_REMOVED}, -52020},
  };
  tTestBoard& board = addBoard(kTableRin);
  for (const tOutcome& outcome : outcomes) {
    board.answer(function.code, outcome.reply);
    tOutputs outputs;
    EXPECT_EQ(function.call(kTableRin, kKey, outputs), outcome.code);
  }
  EXPECT_EQ(board.requestCount(function.code), std::size(outcomes));
}

TEST_P(tRequestTest, ARinThatNoBoardHasSendsNothingAndLeavesTheBuffersAlone) {
  const tBoardFunction& function = GetParam();
  tTestBoard& other = addBoard(kTableRin + 1);
  tOutputs outputs;

  EXPECT_EQ(function.call(kTableRin, kKey, outputs), -410019);
  EXPECT_EQ(other.requestCount(function.code), 0u);
  EXPECT_TRUE(readBufferUntouched());
}

INSTANTIATE_TEST_SUITE_P(Api, tRequestTest, ::testing::ValuesIn(boardFunctions()), tCaseName());

class tKeyTest : public tRequestTest {};

TEST_P(tKeyTest, AnEmptyKeyIsSentAsTheDigestOfZeroBytes) {
  const tBoardFunction& function = GetParam();
  tTestBoard& board = addBoard(kTableRin);
  tOutputs outputs;

  EXPECT_EQ(function.call(kTableRin, "", outputs), 0);
  EXPECT_EQ(workRequest(board).field(*function.digestOffset, 4), kEmptyKeyDigest);
  // Keys of every length range of the digest, and bytes of 0x80 and above, as they are.
  EXPECT_EQ(function.call(kTableRin, "0123456789abcdef0123456789", outputs), 0);
  EXPECT_EQ(workRequest(board).field(*function.digestOffset, 4), 0x9d5f52a0u);
  EXPECT_EQ(function.call(kTableRin, "\xf8\xf7", outputs), 0);
  EXPECT_EQ(workRequest(board).field(*function.digestOffset, 4), 0xb7d693fbu);
}

INSTANTIATE_TEST_SUITE_P(Api, tKeyTest, ::testing::ValuesIn(keyedBoardFunctions()), tCaseName());

}  // namespace
}  // namespace kqvexilbdu::test
