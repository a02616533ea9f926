// Argument tests: a rejected argument ends the call with -52005 before any system call
// and writes no output; arguments at the edge of what is accepted reach the driver.
#include <limits>

#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {
namespace {

constexpr uint32_t kRin = kTableRin;
// Written as a number rather than taken from the library's enumeration, so that a changed value
// there makes these tests fail.
constexpr int32_t kInvalidParameter = -52005;

// A call with one argument that must be refused. The call is a plain function pointer, to which
// only a lambda without captures converts, so the output variables come in as a parameter and each
// test can pass a fresh set.
struct tRejectedCall {
  const char* name;
  int32_t (*call)(tOutputs& outputs);
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages; without
// it the parameter would appear as raw bytes.
void PrintTo(const tRejectedCall& rejected, std::ostream* out) { *out << rejected.name; }

const uint8_t* const kData = writeBuffer();

// Each row spoils a single argument and keeps the others acceptable, so that the expected -52005
// points to the argument the row is named after. A new row needs a unique name of letters, digits
// and underscores, because it becomes part of the test's name.
const tRejectedCall kRejectedCalls[] = {
    {"serialWithoutRin", [](tOutputs&) { return kqVyrBD_getRINFromSerialNum(0, nullptr); }},
    {"frequencyWithoutFrequency",
     [](tOutputs& o) { return kqVyrBD_readFpgaFrequencyCounter(kRin, 0, nullptr, &o.detected); }},
    {"frequencyWithoutDetected",
     [](tOutputs& o) { return kqVyrBD_readFpgaFrequencyCounter(kRin, 0, &o.frequency, nullptr); }},
    {"temperatureWithoutOutput",
     [](tOutputs&) { return kqVyrBD_readTemperature(kRin, 0, nullptr); }},
    {"powerWithoutOutput", [](tOutputs&) { return kqVyrBD_readPower(kRin, 0, nullptr); }},
    {"threshold121",
     [](tOutputs&) { return kqVyrBD_writeTemperatureShutdownThreshold(kRin, 121, kKey); }},
    {"thresholdLargest",
     [](tOutputs&) {
       // The row above has the first value past the limit, this one the last. Read as a signed
       // number, 4294967295 would be -1 and pass a test against 120, so this row holds the
       // comparison to unsigned.
       return kqVyrBD_writeTemperatureShutdownThreshold(kRin, std::numeric_limits<uint32_t>::max(),
                                                        kKey);
     }},
    {"thresholdWithoutKey",
     [](tOutputs&) { return kqVyrBD_writeTemperatureShutdownThreshold(kRin, 0, nullptr); }},
    {"readBar32WithoutValue", [](tOutputs&) { return kqVyrBD_readBar32(kRin, 0, nullptr); }},
    {"writeBar32WithoutKey", [](tOutputs&) { return kqVyrBD_writeBar32(kRin, 0, 0, nullptr); }},
    {"readSdramWithoutBuffer", [](tOutputs&) { return kqVyrBD_readSdram(kRin, 0, nullptr, 4); }},
    {"readSdramOfLength0", [](tOutputs&) { return kqVyrBD_readSdram(kRin, 0, readBuffer(), 0); }},
    {"writeSdramWithoutBuffer",
     [](tOutputs&) { return kqVyrBD_writeSdram(kRin, 0, nullptr, 4, kKey); }},
    {"writeSdramOfLength0", [](tOutputs&) { return kqVyrBD_writeSdram(kRin, 0, kData, 0, kKey); }},
    {"writeSdramWithoutKey",
     [](tOutputs&) { return kqVyrBD_writeSdram(kRin, 0, kData, 4, nullptr); }},
    {"readByteStreamWithoutCount",
     [](tOutputs&) { return kqVyrBD_readByteStream(kRin, 0, 0, 0, readBuffer(), 4, nullptr); }},
    {"readByteStreamWithoutBuffer",
     [](tOutputs& o) { return kqVyrBD_readByteStream(kRin, 0, 0, 0, nullptr, 4, &o.bytesRead); }},
    {"writeByteStreamWithoutBuffer",
     [](tOutputs&) { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, nullptr, 4, 0, kKey); }},
    {"writeByteStreamOfLength0",
     [](tOutputs&) { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, kData, 0, 0, kKey); }},
    {"writeByteStreamWithoutKey",
     [](tOutputs&) { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, kData, 4, 0, nullptr); }},
    {"writeFlashWithoutBuffer",
     [](tOutputs&) { return kqVyrBD_writeFlash(kRin, 0, 0, nullptr, 4, 0, 0, kKey); }},
    {"writeFlashOfLength0",
     [](tOutputs&) { return kqVyrBD_writeFlash(kRin, 0, 0, kData, 0, 0, 0, kKey); }},
    {"writeFlashWithoutKey",
     [](tOutputs&) { return kqVyrBD_writeFlash(kRin, 0, 0, kData, 4, 0, 0, nullptr); }},
    {"clearFlashOfLength0", [](tOutputs&) { return kqVyrBD_clearFlash(kRin, 0, 0, 0, 0, kKey); }},
    {"clearFlashWithoutKey",
     [](tOutputs&) { return kqVyrBD_clearFlash(kRin, 0, 0, 4, 0, nullptr); }},
    {"flashCpldWithoutBuffer", [](tOutputs&) { return kqVyrBD_flashCpld(kRin, nullptr, 4, kKey); }},
    {"flashCpldOfLength0", [](tOutputs&) { return kqVyrBD_flashCpld(kRin, kData, 0, kKey); }},
    {"flashCpldWithoutKey", [](tOutputs&) { return kqVyrBD_flashCpld(kRin, kData, 4, nullptr); }},
    {"fpgaImageWithoutBuffer",
     [](tOutputs&) { return kqVyrBD_writeFpgaImageToSdram(kRin, nullptr, 4, 0, kKey); }},
    {"fpgaImageOfLength0",
     [](tOutputs&) { return kqVyrBD_writeFpgaImageToSdram(kRin, kData, 0, 0, kKey); }},
    {"fpgaImageWithoutKey",
     [](tOutputs&) { return kqVyrBD_writeFpgaImageToSdram(kRin, kData, 4, 0, nullptr); }},
    {"reconfigureFromFlashWithoutKey",
     [](tOutputs&) { return kqVyrBD_reconfigurePCIeDeviceFromFlash(kRin, 0, 0, nullptr); }},
    {"reconfigureFromSdramWithoutKey",
     [](tOutputs&) { return kqVyrBD_reconfigurePCIeDeviceFromSdram(kRin, 0, nullptr); }},
};

class tRejectedArgumentTest : public tApiTest,
                              public ::testing::WithParamInterface<tRejectedCall> {};

TEST_P(tRejectedArgumentTest, IsRejectedBeforeAnySystemCallAndWritesNothing) {
  // The board is there to be found, and its serial number 0 matches the one that the
  // serialWithoutRin row asks for. A call that got past its argument tests would thus reach the
  // platform and show up in the counts below.
  tTestBoard& board = addBoard(kRin, 0);
  // Taken after the board is registered, so that the comparison covers the call alone.
  const uint64_t before = emu::systemCallCount();
  tOutputs outputs;

  EXPECT_EQ(GetParam().call(outputs), kInvalidParameter);
  EXPECT_EQ(emu::systemCallCount(), before);
  EXPECT_EQ(board.openCount(), 0u);
  // Equality with a fresh tOutputs shows that no output variable changed. The read buffer lies
  // outside that struct and has a check of its own, which relies on the refill in SetUp.
  EXPECT_EQ(outputs, tOutputs{});
  EXPECT_TRUE(readBufferUntouched());
}

INSTANTIATE_TEST_SUITE_P(Api, tRejectedArgumentTest, ::testing::ValuesIn(kRejectedCalls),
                         tCaseName());

// Values at the edge of the tests are accepted and reach the driver unchanged.
struct tAcceptedCall {
  const char* name;
  int32_t (*call)(tOutputs& outputs);
  // Control code of the expected request; the test uses it both to arm the board's answer and to
  // check what arrived.
  uint32_t code;
  // Offset and width in bytes, then the value: {12, 1, 0xFF} expects 255 in the single byte at
  // offset 12.
  tField field;  // the edge value as the request carries it
};

void PrintTo(const tAcceptedCall& accepted, std::ostream* out) { *out << accepted.name; }

// Reading flash takes a null buffer and a length of 0, both of which kqVyrBD_readSdram refuses in
// the table above, so one common argument test for all transfers would break rows here.
const tAcceptedCall kAcceptedCalls[] = {
    {"threshold0",
     [](tOutputs&) { return kqVyrBD_writeTemperatureShutdownThreshold(kRin, 0, kKey); },
     0x8007A018,
     {0, 4, 0}},
    {"threshold120",
     [](tOutputs&) { return kqVyrBD_writeTemperatureShutdownThreshold(kRin, 120, kKey); },
     0x8007A018,
     {0, 4, 120}},
    {"readByteStreamOfLength0",
     [](tOutputs& o) {
       // The buffer is still given: kqVyrBD_readByteStream refuses a null buffer whatever the
       // length, and only the test of the length is absent.
       return kqVyrBD_readByteStream(kRin, 0, 0, 0, readBuffer(), 0, &o.bytesRead);
     },
     0x80072030,
     {24, 4, 0}},
    {"readFlashWithoutBuffer",
     [](tOutputs&) { return kqVyrBD_readFlash(kRin, 0, 0, nullptr, 4, 0); },
     0x80072024,
     {8, 8, 0}},
    {"readFlashOfLength0",
     [](tOutputs&) { return kqVyrBD_readFlash(kRin, 0, 0, readBuffer(), 0, 0); },
     0x80072024,
     {16, 4, 0}},
    {"readFlashFlag255",
     [](tOutputs&) { return kqVyrBD_readFlash(kRin, 0, 0, readBuffer(), 1, 0xFF); },
     0x80072024,
     {20, 1, 0xFF}},
    {"writeByteStreamFlag2",
     [](tOutputs&) { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, writeBuffer(), 1, 2, kKey); },
     0x80072034,
     {28, 1, 2}},
    {"fpgaImageFlag255",
     [](tOutputs&) { return kqVyrBD_writeFpgaImageToSdram(kRin, writeBuffer(), 1, 0xFF, kKey); },
     0x8007A048,
     {12, 1, 0xFF}},
    {"reconfigureFromFlashWithZeros",
     [](tOutputs&) { return kqVyrBD_reconfigurePCIeDeviceFromFlash(kRin, 0, 0, kKey); },
     0x8007A038,
     {0, 8, 0}},
    {"reconfigureFromSdramWithZero",
     [](tOutputs&) { return kqVyrBD_reconfigurePCIeDeviceFromSdram(kRin, 0, kKey); },
     0x8007A04C,
     {0, 4, 0}},
};

class tAcceptedArgumentTest : public tApiTest,
                              public ::testing::WithParamInterface<tAcceptedCall> {};

TEST_P(tAcceptedArgumentTest, IsSentToTheDriverUnchanged) {
  tTestBoard& board = addBoard(kRin, 0);
  const tAcceptedCall& accepted = GetParam();
  // Status 6 is neither success nor a code in the library's own list, so a result of 6 shows that
  // the driver's answer came through. The answer has to be in place before the call, which makes
  // its request before it returns.
  board.answer(accepted.code, {.value = 0, .status = 6});
  tOutputs outputs;

  EXPECT_EQ(accepted.call(outputs), 6);  // the driver's status is the result
  tSeenRequest seen;
  // Fatal on failure, since without a recorded request `seen` holds nothing worth comparing.
  ASSERT_TRUE(board.lastWorkRequest(seen));
  EXPECT_EQ(seen.code, accepted.code);
  EXPECT_EQ(seen.field(accepted.field.offset, accepted.field.width), accepted.field.value);
}

INSTANTIATE_TEST_SUITE_P(Api, tAcceptedArgumentTest, ::testing::ValuesIn(kAcceptedCalls),
                         tCaseName());

}  // namespace
}  // namespace kqvexilbdu::test
