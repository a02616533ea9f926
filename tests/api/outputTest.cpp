// The outputs of the reading functions on every road a call can take: a reply, a reply
// with a warning or an error, a request the system failed, and no board at all.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {
namespace {

// The sign decides how a driver status is treated: with a positive one a nonzero frequency still
// counts as detected, with a negative one it does not.
constexpr int32_t kWarning = 0x3A;
constexpr int32_t kError = -0x7BCD;
// Written as numbers, so a changed value of one of these library codes makes the cases fail.
constexpr int32_t kOutOfRange = -410011;
constexpr int32_t kNotFound = -410019;
constexpr int32_t kGeneralFailure = -52003;
constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max();

// One call and its complete result. Since the test compares all five outputs, a row also requires
// that the outputs it does not name were left alone.
struct tOutputCase {
  std::string name;
  std::string function;  // the name in boardFunctions()
  tReply reply;
  // When false, the only board listed has another RIN, so `reply` is not used.
  bool boardPresent;
  int32_t code;
  tOutputs outputs;  // the outputs afterwards; untouched ones keep the preset values
};

void PrintTo(const tOutputCase& outputCase, std::ostream* out) { *out << outputCase.name; }

// Gives the bit pattern of a signed reading for the unsigned reply: -500 becomes 0xFFFFFE0C.
uint32_t raw(int32_t reading) { return static_cast<uint32_t>(reading); }

// The accepted range is 2000 to 333330000, both ends included, and zero is exempt from it. A
// driver error outranks the range check, which outranks a warning: 1000 with kWarning gives
// kOutOfRange, while 1 with kError gives kError. The frequency is stored whenever a reply came,
// but `detected` is 1 only for a nonzero value without a driver error. Without a reply both
// outputs become 0.
std::vector<tOutputCase> frequencyCases() {
  const char* const f = "readFpgaFrequencyCounter";
  return {
      {"ZeroIsNoErrorButNotDetected", f, {.value = 0}, true, 0, {.frequency = 0, .detected = 0}},
      {"Below2000", f, {.value = 1999}, true, kOutOfRange, {.frequency = 1999, .detected = 1}},
      {"Exactly2000", f, {.value = 2000}, true, 0, {.frequency = 2000, .detected = 1}},
      {"Exactly333330000",
       f,
       {.value = 333330000},
       true,
       0,
       {.frequency = 333330000, .detected = 1}},
      {"Above333330000",
       f,
       {.value = 333330001},
       true,
       kOutOfRange,
       {.frequency = 333330001, .detected = 1}},
      {"Largest",
       f,
       {.value = kLargest},
       true,
       kOutOfRange,
       {.frequency = kLargest, .detected = 1}},
      {"OutOfRangeReplacesAWarning",
       f,
       {.value = 1000, .status = kWarning},
       true,
       kOutOfRange,
       {.frequency = 1000, .detected = 1}},
      {"InRangeWithAWarning",
       f,
       {.value = 5000, .status = kWarning},
       true,
       kWarning,
       {.frequency = 5000, .detected = 1}},
      {"ZeroWithAWarning",
       f,
       {.value = 0, .status = kWarning},
       true,
       kWarning,
       {.frequency = 0, .detected = 0}},
      {"InRangeWithADriverError",
       f,
       {.value = 5000, .status = kError},
       true,
       kError,
       {.frequency = 5000, .detected = 0}},
      {"OutOfRangeWithADriverError",
       f,
       {.value = 1, .status = kError},
       true,
       kError,
       {.frequency = 1, .detected = 0}},
      {"SystemError",
       f,
       {.systemError = ERROR_GEN_FAILURE},
       true,
       kGeneralFailure,
       {.frequency = 0, .detected = 0}},
      {"NoBoard", f, {}, false, kNotFound, {.frequency = 0, .detected = 0}},
  };
}

// Thousandths become a double by one division: 9 gives 0.009 exactly as written, which
// a multiplication by 0.001 would miss.
std::vector<tOutputCase> readingCases(const char* function) {
  // The two extremes show that the reply is taken as a signed 32-bit number before the division:
  // 0x80000000 must give -2147483.648, not a positive reading.
  const int32_t largest = std::numeric_limits<int32_t>::max();
  const int32_t smallest = std::numeric_limits<int32_t>::min();
  // A reading that came with a warning or a driver error is still delivered. Without a reply the
  // output is set to 0.0, which differs from the preset -12345.5, so a missing write shows.
  return {
      {"250", function, {.value = 250}, true, 0, {.reading = 0.25}},
      {"Minus500", function, {.value = raw(-500)}, true, 0, {.reading = -0.5}},
      {"Nine", function, {.value = 9}, true, 0, {.reading = 0.009}},
      {"Largest", function, {.value = raw(largest)}, true, 0, {.reading = 2147483.647}},
      {"Smallest", function, {.value = raw(smallest)}, true, 0, {.reading = -2147483.648}},
      {"WithAWarning",
       function,
       {.value = 250, .status = kWarning},
       true,
       kWarning,
       {.reading = 0.25}},
      {"WithADriverError",
       function,
       {.value = raw(-500), .status = kError},
       true,
       kError,
       {.reading = -0.5}},
      {"SystemError",
       function,
       {.systemError = ERROR_GEN_FAILURE},
       true,
       kGeneralFailure,
       {.reading = 0.0}},
      {"NoBoard", function, {}, false, kNotFound, {.reading = 0.0}},
  };
}

// The register value is passed on unconverted, even beside a driver error, and becomes 0 when no
// reply came. The four bytes of 0x12345678 differ, so a wrong byte order would show.
std::vector<tOutputCase> registerCases() {
  const char* const r = "readBar32";
  return {
      {"Value", r, {.value = 0x12345678}, true, 0, {.value = 0x12345678}},
      {"WithAWarning",
       r,
       {.value = 0x12345678, .status = kWarning},
       true,
       kWarning,
       {.value = 0x12345678}},
      {"WithADriverError",
       r,
       {.value = 0x12345678, .status = kError},
       true,
       kError,
       {.value = 0x12345678}},
      {"SystemError", r, {.systemError = ERROR_GEN_FAILURE}, true, kGeneralFailure, {.value = 0}},
      {"NoBoard", r, {}, false, kNotFound, {.value = 0}},
  };
}

// The count is the driver's, delivered with any reply; without a reply the caller's value
// stays.
std::vector<tOutputCase> countCases() {
  const char* const s = "readByteStream";
  // Empty braces in the last two rows expect the presets, so bytesRead must still be 0xBEEFCAFE.
  // The other reading functions set their outputs to zero in these cases.
  return {
      {"Count", s, {.value = 17}, true, 0, {.bytesRead = 17}},
      {"WithAWarning", s, {.value = 17, .status = kWarning}, true, kWarning, {.bytesRead = 17}},
      {"WithADriverError", s, {.value = 17, .status = kError}, true, kError, {.bytesRead = 17}},
      {"SystemError", s, {.systemError = ERROR_GEN_FAILURE}, true, kGeneralFailure, {}},
      {"NoBoard", s, {}, false, kNotFound, {}},
  };
}

// Joins the groups into one list. The groups share names such as SystemError, and GoogleTest needs
// distinct ones within a suite, so each gets a prefix, as in PowerSystemError.
std::vector<tOutputCase> allCases() {
  std::vector<tOutputCase> cases;
  // Takes the group by value, so its elements can be renamed in place and then moved out.
  auto add = [&cases](const std::string& prefix, std::vector<tOutputCase> group) {
    for (tOutputCase& one : group) {
      one.name = prefix + one.name;
      cases.push_back(std::move(one));
    }
  };
  add("Frequency", frequencyCases());
  add("Temperature", readingCases("readTemperature"));
  add("Power", readingCases("readPower"));
  add("Bar32", registerCases());
  add("ByteStream", countCases());
  return cases;
}

// The reference points into the shared static table, so it outlives this call. An unknown name
// records a failure and returns the first row, because a fatal assertion cannot be used in a
// function that returns a value.
const tBoardFunction& functionNamed(const std::string& name) {
  for (const tBoardFunction& function : boardFunctions()) {
    if (function.name == name) return function;
  }
  ADD_FAILURE() << "no function " << name;
  return boardFunctions().front();
}

class tOutputTest : public tApiTest, public ::testing::WithParamInterface<tOutputCase> {};

// The answer must be set before the call, and the outputs are fresh for each case, so that the
// presets are in place when the function runs.
TEST_P(tOutputTest, WritesTheOutputsOfItsRoad) {
  const tOutputCase& outputCase = GetParam();
  const tBoardFunction& function = functionNamed(outputCase.function);
  // For a missing board, one with RIN 8 is listed instead of 7, so the search has a board to pass
  // over rather than an empty list.
  tTestBoard& board = addBoard(outputCase.boardPresent ? kTableRin : kTableRin + 1);
  board.answer(function.code, outputCase.reply);
  tOutputs outputs;

  // The reading functions take no key, so their lambdas ignore kKey.
  EXPECT_EQ(function.call(kTableRin, kKey, outputs), outputCase.code);
  EXPECT_EQ(outputs.frequency, outputCase.outputs.frequency);
  EXPECT_EQ(outputs.detected, outputCase.outputs.detected);
  EXPECT_EQ(outputs.reading, outputCase.outputs.reading);  // exact, not near
  EXPECT_EQ(outputs.value, outputCase.outputs.value);
  EXPECT_EQ(outputs.bytesRead, outputCase.outputs.bytesRead);
}

INSTANTIATE_TEST_SUITE_P(Api, tOutputTest, ::testing::ValuesIn(allCases()), tCaseName());

}  // namespace
}  // namespace kqvexilbdu::test
