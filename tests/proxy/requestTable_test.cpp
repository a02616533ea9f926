// The request codes and buffer lengths of the nineteen requests, checked by the compiler,
// and the names the table gives them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "codegen/kqvexilbdk/requests.h"

namespace kqvexilbdu::test {
namespace {

constexpr std::array<uint32_t, 19> kCodes = {
    0x80076004, 0x80076008, 0x8007200C, 0x80076010, 0x80076014, 0x8007A018, 0x8007601C,
    0x8007A020, 0x80072024, 0x80072028, 0x8007A02C, 0x80072030, 0x80072034, 0x8007A038,
    0x8007203C, 0x8007A040, 0x80076044, 0x8007A048, 0x8007A04C};
constexpr std::array<uint32_t, 19> kInputLengths = {4,  0,  8,  12, 12, 12, 8,  16, 32, 32,
                                                    24, 32, 40, 16, 24, 32, 24, 24, 12};
constexpr std::array<uint32_t, 19> kOutputLengths = {8, 8, 8, 8, 8, 4, 8, 4, 4, 4,
                                                     4, 8, 4, 4, 4, 4, 4, 4, 4};
constexpr std::array<uint32_t, 19> kAccess = {1, 1, 0, 1, 1, 2, 1, 2, 0, 0,
                                              2, 0, 0, 2, 0, 2, 1, 2, 2};

constexpr bool tableMatches() {
  if (kVexilRequestTable.size() != kCodes.size()) return false;
  for (size_t slot = 0; slot < kCodes.size(); ++slot) {
    const tVexilRequestInfo& info = kVexilRequestTable[slot];
    if (static_cast<size_t>(info.slot) != slot || info.code != kCodes[slot]) return false;
    if (info.inputLength != kInputLengths[slot]) return false;
    if (info.outputLength != kOutputLengths[slot]) return false;
    if (static_cast<uint32_t>(requestAccess(info.code)) != kAccess[slot]) return false;
    if (requestFunction(info.code) != 0x801 + slot) return false;
    if (vexilRequestCode(info.slot, requestAccess(info.code)) != info.code) return false;
    if (findVexilRequest(info.code) != &kVexilRequestTable[slot]) return false;
  }
  return true;
}
static_assert(tableMatches());
static_assert(findVexilRequest(0x22FC00) == nullptr);
static_assert(kReadFlashRequestCode == 0x80072024 && kReadSdramRequestCode == 0x80076044);

TEST(RequestTable, NamesTheMethodsInSlotOrder) {
  constexpr std::array<const char*, 19> kNames = {"getRIN",
                                                  "getSerialNum",
                                                  "readFpgaFrequencyCounter",
                                                  "readTemperature",
                                                  "readPower",
                                                  "writeTemperatureShutdownThreshold",
                                                  "readBar32",
                                                  "writeBar32",
                                                  "readFlash",
                                                  "writeFlash",
                                                  "clearFlash",
                                                  "readByteStream",
                                                  "writeByteStream",
                                                  "reconfigurePCIeDeviceFromFlash",
                                                  "flashCpld",
                                                  "writeSdram",
                                                  "readSdram",
                                                  "writeFpgaImageToSdram",
                                                  "reconfigurePCIeDeviceFromSdram"};
  for (size_t slot = 0; slot < kNames.size(); ++slot) {
    EXPECT_EQ(std::string(kVexilRequestTable[slot].name), kNames[slot]) << "slot " << slot;
  }
}

}  // namespace
}  // namespace kqvexilbdu::test
