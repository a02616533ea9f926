// The shipped DLL on the system's own SetupAPI and kernel32, nothing redirected. On a
// machine without the board every board function finds none, a rejected argument is
// answered before anything is looked for, and the DLL carries its version resource.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "include/kqVyrBDu.h"
#include "tests/windows/expectProjectVersion.h"

namespace kqvexilbdu::test {
namespace {

constexpr uint32_t kRin = 1;
constexpr char kKey[] = "key";

// One row of the tables below. A whole table runs in one loop inside one test, so the name is what
// a failed expectation prints to tell the rows apart.
struct tCall {
  const char* name;
  std::function<int32_t()> call;
};

// Output targets shared by the tables and the tests: the lambdas capture nothing, so what they
// pass by address has to live at namespace scope. Values carry over from one call to the next, so
// a test that checks an output must first give it a value the call is not expected to leave.
uint8_t buffer[16];
uint32_t value;
uint8_t flag;
double reading;

// Each board function with arguments that pass its tests.
const tCall kBoardCalls[] = {
    {"readFpgaFrequencyCounter",
     [] { return kqVyrBD_readFpgaFrequencyCounter(kRin, 0, &value, &flag); }},
    {"readTemperature", [] { return kqVyrBD_readTemperature(kRin, 0, &reading); }},
    {"readPower", [] { return kqVyrBD_readPower(kRin, 0, &reading); }},
    {"writeTemperatureShutdownThreshold",
     [] { return kqVyrBD_writeTemperatureShutdownThreshold(kRin, KQVYRBD_THRESHOLD_MAX, kKey); }},
    {"readBar32", [] { return kqVyrBD_readBar32(kRin, 0, &value); }},
    {"writeBar32", [] { return kqVyrBD_writeBar32(kRin, 0, 1, kKey); }},
    {"readSdram", [] { return kqVyrBD_readSdram(kRin, 0, buffer, 4); }},
    {"writeSdram", [] { return kqVyrBD_writeSdram(kRin, 0, buffer, 4, kKey); }},
    {"readByteStream", [] { return kqVyrBD_readByteStream(kRin, 0, 0, 0, buffer, 0, &value); }},
    {"writeByteStream", [] { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, buffer, 4, 0, kKey); }},
    {"readFlash", [] { return kqVyrBD_readFlash(kRin, 0, 0, nullptr, 0, 0); }},
    {"writeFlash", [] { return kqVyrBD_writeFlash(kRin, 0, 0, buffer, 4, 0, 0, kKey); }},
    {"clearFlash", [] { return kqVyrBD_clearFlash(kRin, 0, 0, 4, 0, kKey); }},
    {"flashCpld", [] { return kqVyrBD_flashCpld(kRin, buffer, 4, kKey); }},
    {"writeFpgaImageToSdram",
     [] { return kqVyrBD_writeFpgaImageToSdram(kRin, buffer, 4, 0, kKey); }},
    {"reconfigurePCIeDeviceFromFlash",
     [] { return kqVyrBD_reconfigurePCIeDeviceFromFlash(kRin, 0, 0, kKey); }},
    {"reconfigurePCIeDeviceFromSdram",
     [] { return kqVyrBD_reconfigurePCIeDeviceFromSdram(kRin, 0, kKey); }},
};

// One rejected argument of each function that tests its arguments.
const tCall kRejectedCalls[] = {
    {"getRINFromSerialNum", [] { return kqVyrBD_getRINFromSerialNum(1, nullptr); }},
    {"readFpgaFrequencyCounter",
     [] { return kqVyrBD_readFpgaFrequencyCounter(kRin, 0, &value, nullptr); }},
    {"readTemperature", [] { return kqVyrBD_readTemperature(kRin, 0, nullptr); }},
    {"readPower", [] { return kqVyrBD_readPower(kRin, 0, nullptr); }},
    {"writeTemperatureShutdownThreshold",
     [] {
       // The smallest value past the limit. The same call with KQVYRBD_THRESHOLD_MAX itself stands
       // among the board calls and gets as far as the search for a board, so the two rows pin the
       // limit from both sides.
       return kqVyrBD_writeTemperatureShutdownThreshold(kRin, KQVYRBD_THRESHOLD_MAX + 1, kKey);
     }},
    {"readBar32", [] { return kqVyrBD_readBar32(kRin, 0, nullptr); }},
    {"writeBar32", [] { return kqVyrBD_writeBar32(kRin, 0, 1, nullptr); }},
    {"readSdram", [] { return kqVyrBD_readSdram(kRin, 0, buffer, 0); }},
    {"writeSdram", [] { return kqVyrBD_writeSdram(kRin, 0, nullptr, 4, kKey); }},
    {"readByteStream", [] { return kqVyrBD_readByteStream(kRin, 0, 0, 0, buffer, 4, nullptr); }},
    {"writeByteStream",
     [] { return kqVyrBD_writeByteStream(kRin, 0, 0, 0, buffer, 4, 0, nullptr); }},
    {"writeFlash", [] { return kqVyrBD_writeFlash(kRin, 0, 0, buffer, 0, 0, 0, kKey); }},
    {"clearFlash", [] { return kqVyrBD_clearFlash(kRin, 0, 0, 0, 0, kKey); }},
    {"flashCpld", [] { return kqVyrBD_flashCpld(kRin, nullptr, 4, kKey); }},
    {"writeFpgaImageToSdram",
     [] { return kqVyrBD_writeFpgaImageToSdram(kRin, buffer, 4, 0, nullptr); }},
    {"reconfigurePCIeDeviceFromFlash",
     [] { return kqVyrBD_reconfigurePCIeDeviceFromFlash(kRin, 0, 0, nullptr); }},
    {"reconfigurePCIeDeviceFromSdram",
     [] { return kqVyrBD_reconfigurePCIeDeviceFromSdram(kRin, 0, nullptr); }},
};

TEST(ShippedDllWithoutBoard, EveryBoardFunctionFindsNoBoard) {
  for (const tCall& c : kBoardCalls) {
    // EXPECT rather than ASSERT lets the loop go on, so one run names every row that returns
    // another status.
    EXPECT_EQ(c.call(), KQVYRBD_STATUS_BOARD_NOT_FOUND) << c.name;
  }
}

TEST(ShippedDllWithoutBoard, SerialSearchWritesNoRin) {
  // Starting from 7 tells a written output from an untouched one: after a search without a match
  // the variable holds 0xFFFFFFFF, not its old value.
  uint32_t rin = 7;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(0x0123456789ABCDEF, &rin), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(rin, 0xFFFFFFFFu);
}

TEST(ShippedDllWithoutBoard, ReadingsAreWrittenAsNoReplyArrived) {
  // A start value other than zero shows that the failed call itself wrote the 0.0.
  reading = 99.0;
  EXPECT_EQ(kqVyrBD_readTemperature(kRin, 0, &reading), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(reading, 0.0);
  value = 99;
  EXPECT_EQ(kqVyrBD_readBar32(kRin, 0, &value), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(value, 0u);
  // The call before left value at 0, so without setting it again the check below would pass even
  // if nothing were written. The flag starts at 1 for the same reason.
  value = 99;
  flag = 1;
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(kRin, 0, &value, &flag),
            KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(flag, 0u);
  value = 99;  // no driver answered: the caller's count stays
  EXPECT_EQ(kqVyrBD_readByteStream(kRin, 0, 0, 0, buffer, sizeof(buffer), &value),
            KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(value, 99u);
}

TEST(ShippedDllWithoutBoard, RejectedArgumentsComeFirst) {
  for (const tCall& c : kRejectedCalls) {
    // With good arguments these functions return KQVYRBD_STATUS_BOARD_NOT_FOUND here, so this
    // status shows that the argument test runs before the search. With the order swapped, the rows
    // would report the missing board.
    EXPECT_EQ(c.call(), KQVYRBD_STATUS_INVALID_PARAMETER) << c.name;
  }
}

TEST(ShippedDll, CarriesItsVersionResource) {
  HMODULE module = nullptr;
  // The module is found by an address inside it, so no file name is needed; that address must lie
  // in the DLL itself, or the version of another module would be read. The reference count stays
  // as it was, so there is no FreeLibrary to pair with this call.
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&kqVyrBD_readBar32), &module));
  const auto info = readVersionInfo(module);
  ASSERT_TRUE(info.has_value());
  expectProjectVersion(*info);
  EXPECT_FALSE(info->fileDescription.empty());
}

}  // namespace
}  // namespace kqvexilbdu::test
