#include "tests/proxy/methodCases.h"

#include <cstring>

namespace kqvexilbdu::test {
namespace {

// Distinct bytes in every position, so that a field at the wrong offset or of the wrong
// width shows.
constexpr uint32_t kParam1 = 0xA1A2A3A4;
constexpr uint32_t kParam2 = 0xB1B2B3B4;
constexpr uint32_t kParam3 = 0xC1C2C3C4;
constexpr uint32_t kLength = 0x00D1D2D3;
constexpr uint8_t kFlag = 0xE5;
constexpr uint8_t kFlag2 = 0x6F;
constexpr uint32_t kDigest = 0x9E3779B9;
constexpr int32_t kReadingOnEntry = -123456;
constexpr uint32_t kCountOnEntry = 0xC0C0C0C0;

uint8_t gReadBuffer[16];
const uint8_t gWriteBuffer[16] = {1, 2, 3};

uint64_t addressOf(const void* buffer) { return reinterpret_cast<uintptr_t>(buffer); }
uint64_t bitsOf(int32_t value) { return static_cast<uint32_t>(value); }

std::vector<tMethodCase> makeMethodCases() {
  const uint64_t readAddress = addressOf(gReadBuffer);
  const uint64_t writeAddress = addressOf(gWriteBuffer);
  return {
      {.name = "getRIN",
       .code = 0x80076004,
       .inputLength = 4,
       .outputLength = 8,
       .fields = {},
       .statusInOffset = 0,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         return p.getRIN(r);
       }},
      {.name = "getSerialNum",
       .code = 0x80076008,
       .inputLength = 0,
       .outputLength = 8,
       .fields = {},
       .statusInOffset = -1,
       .statusOutOffset = -1,
       .resultOffset = 0,
       .resultWidth = 8,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord&) -> uint64_t {
         return p.getSerialNum();
       }},
      {.name = "readFpgaFrequencyCounter",
       .code = 0x8007200C,
       .inputLength = 8,
       .outputLength = 8,
       .fields = {{0, 4, kParam1}},
       .statusInOffset = 4,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         return p.readFpgaFrequencyCounter(kParam1, r);
       }},
      {.name = "readTemperature",
       .code = 0x80076010,
       .inputLength = 12,
       .outputLength = 8,
       .fields = {{0, 4, kParam1}, {4, 4, bitsOf(kReadingOnEntry)}},
       .statusInOffset = 8,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = bitsOf(kReadingOnEntry),
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         int32_t reading = kReadingOnEntry;
         p.readTemperature(kParam1, &reading, r);
         return bitsOf(reading);
       }},
      {.name = "readPower",
       .code = 0x80076014,
       .inputLength = 12,
       .outputLength = 8,
       .fields = {{0, 4, kParam1}, {4, 4, bitsOf(kReadingOnEntry)}},
       .statusInOffset = 8,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = bitsOf(kReadingOnEntry),
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         int32_t reading = kReadingOnEntry;
         p.readPower(kParam1, &reading, r);
         return bitsOf(reading);
       }},
      {.name = "writeTemperatureShutdownThreshold",
       .code = 0x8007A018,
       .inputLength = 12,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {4, 4, kDigest}},
       .statusInOffset = 8,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeTemperatureShutdownThreshold(kParam1, kDigest, r);
         return 0;
       }},
      {.name = "readBar32",
       .code = 0x8007601C,
       .inputLength = 8,
       .outputLength = 8,
       .fields = {{0, 4, kParam1}},
       .statusInOffset = 4,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         return p.readBar32(kParam1, r);
       }},
      {.name = "writeBar32",
       .code = 0x8007A020,
       .inputLength = 16,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {4, 4, kParam2}, {8, 4, kDigest}},
       .statusInOffset = 12,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeBar32(kParam1, kParam2, kDigest, r);
         return 0;
       }},
      {.name = "readFlash",
       .code = 0x80072024,
       .inputLength = 32,
       .outputLength = 4,
       .fields = {{0, 4, kParam1},
                  {4, 4, kParam2},
                  {8, 8, readAddress},
                  {16, 4, kLength},
                  {20, 1, kFlag}},
       .statusInOffset = 24,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.readFlash(kParam1, kParam2, gReadBuffer, kLength, kFlag, r);
         return 0;
       }},
      {.name = "writeFlash",
       .code = 0x80072028,
       .inputLength = 32,
       .outputLength = 4,
       .fields = {{0, 4, kParam1},
                  {4, 4, kParam2},
                  {8, 8, writeAddress},
                  {16, 4, kLength},
                  {20, 1, kFlag},
                  {21, 1, kFlag2},
                  {24, 4, kDigest}},
       .statusInOffset = 28,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeFlash(kParam1, kParam2, gWriteBuffer, kLength, kFlag, kFlag2, kDigest, r);
         return 0;
       }},
      {.name = "clearFlash",
       .code = 0x8007A02C,
       .inputLength = 24,
       .outputLength = 4,
       .fields =
           {{0, 4, kParam1}, {4, 4, kParam2}, {8, 4, kLength}, {12, 1, kFlag}, {16, 4, kDigest}},
       .statusInOffset = 20,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.clearFlash(kParam1, kParam2, kLength, kFlag, kDigest, r);
         return 0;
       }},
      {.name = "readByteStream",
       .code = 0x80072030,
       .inputLength = 32,
       .outputLength = 8,
       .fields = {{0, 4, kParam1},
                  {4, 4, kParam2},
                  {8, 4, kParam3},
                  {16, 8, readAddress},
                  {24, 4, kLength}},
       .statusInOffset = 28,
       .statusOutOffset = 4,
       .resultOffset = 0,
       .resultWidth = 4,
       .undelivered = kCountOnEntry,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         uint32_t bytesRead = kCountOnEntry;
         p.readByteStream(kParam1, kParam2, kParam3, gReadBuffer, kLength, &bytesRead, r);
         return bytesRead;
       }},
      {.name = "writeByteStream",
       .code = 0x80072034,
       .inputLength = 40,
       .outputLength = 4,
       .fields = {{0, 4, kParam1},
                  {4, 4, kParam2},
                  {8, 4, kParam3},
                  {16, 8, writeAddress},
                  {24, 4, kLength},
                  {28, 1, kFlag},
                  {32, 4, kDigest}},
       .statusInOffset = 36,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeByteStream(kParam1, kParam2, kParam3, gWriteBuffer, kLength, kFlag, kDigest, r);
         return 0;
       }},
      {.name = "reconfigurePCIeDeviceFromFlash",
       .code = 0x8007A038,
       .inputLength = 16,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {4, 4, kParam2}, {8, 4, kDigest}},
       .statusInOffset = 12,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.reconfigurePCIeDeviceFromFlash(kParam1, kParam2, kDigest, r);
         return 0;
       }},
      {.name = "flashCpld",
       .code = 0x8007203C,
       .inputLength = 24,
       .outputLength = 4,
       .fields = {{0, 8, writeAddress}, {8, 4, kLength}, {12, 4, kDigest}},
       .statusInOffset = 16,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.flashCpld(gWriteBuffer, kLength, kDigest, r);
         return 0;
       }},
      {.name = "writeSdram",
       .code = 0x8007A040,
       .inputLength = 32,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {8, 8, writeAddress}, {16, 4, kLength}, {20, 4, kDigest}},
       .statusInOffset = 24,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeSdram(kParam1, gWriteBuffer, kLength, kDigest, r);
         return 0;
       }},
      {.name = "readSdram",
       .code = 0x80076044,
       .inputLength = 24,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {8, 8, readAddress}, {16, 4, kLength}},
       .statusInOffset = 20,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.readSdram(kParam1, gReadBuffer, kLength, r);
         return 0;
       }},
      {.name = "writeFpgaImageToSdram",
       .code = 0x8007A048,
       .inputLength = 24,
       .outputLength = 4,
       .fields = {{0, 8, writeAddress}, {8, 4, kLength}, {12, 1, kFlag}, {16, 4, kDigest}},
       .statusInOffset = 20,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.writeFpgaImageToSdram(gWriteBuffer, kLength, kFlag, kDigest, r);
         return 0;
       }},
      {.name = "reconfigurePCIeDeviceFromSdram",
       .code = 0x8007A04C,
       .inputLength = 12,
       .outputLength = 4,
       .fields = {{0, 4, kParam1}, {4, 4, kDigest}},
       .statusInOffset = 8,
       .statusOutOffset = 0,
       .resultOffset = -1,
       .resultWidth = 0,
       .undelivered = 0,
       .call = [](tInterfaceProxy_iVexilBD& p, tStatusRecord& r) -> uint64_t {
         p.reconfigurePCIeDeviceFromSdram(kParam1, kDigest, r);
         return 0;
       }},
  };
}

}  // namespace

const std::vector<tMethodCase>& methodCases() {
  static const std::vector<tMethodCase> cases = makeMethodCases();
  return cases;
}

uint64_t expectedResult(const tMethodCase& method) {
  return method.resultWidth == 8 ? kReplyResult : kReplyResult & 0xFFFFFFFFu;
}

std::array<uint8_t, 8> replyFor(const tMethodCase& method, uint64_t result, int32_t statusOut) {
  std::array<uint8_t, 8> reply{};
  if (method.resultOffset >= 0) {
    std::memcpy(reply.data() + method.resultOffset, &result, method.resultWidth);
  }
  if (method.statusOutOffset >= 0) {
    std::memcpy(reply.data() + method.statusOutOffset, &statusOut, sizeof(statusOut));
  }
  return reply;
}

uint64_t readLittleEndian(const uint8_t* bytes, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t index = width; index-- > 0;) value = (value << 8) | bytes[index];
  return value;
}

}  // namespace kqvexilbdu::test
