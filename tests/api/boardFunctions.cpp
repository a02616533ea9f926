#include "tests/api/boardFunctions.h"

#include <algorithm>
#include <array>

#include "include/kqVyrBDu.h"

namespace kqvexilbdu::test {
namespace {

// Starts as zeros, not as kBufferFill, so readBufferUntouched() is false until refillReadBuffer()
// has run once.
std::array<uint8_t, kBufferSize> gReadBuffer;
// Byte n holds n, here 0 to 127, so no two bytes are alike. Beyond 256 bytes the cast would wrap
// and values would repeat.
const std::array<uint8_t, kBufferSize> gWriteBuffer = [] {
  std::array<uint8_t, kBufferSize> bytes{};
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<uint8_t>(index);
  return bytes;
}();

// Widens the address to the 64 bits of tField::value, which is compared with an 8-byte field.
uint64_t addressOf(const void* buffer) { return reinterpret_cast<uintptr_t>(buffer); }

// Argument values: every byte of a 32-bit argument nonzero and each argument distinct,
// so that a value in the wrong field or of the wrong width shows.
std::vector<tBoardFunction> makeBoardFunctions() {
  const uint64_t in = addressOf(readBuffer());
  const uint64_t out = addressOf(writeBuffer());
  return {
      {.name = "readFpgaFrequencyCounter",
       .code = 0x8007200C,
       .inputLength = 8,
       .outputLength = 8,
       .call =
           [](uint32_t rin, const char*, tOutputs& o) {
             return kqVyrBD_readFpgaFrequencyCounter(rin, 0x0C0C0C01, &o.frequency, &o.detected);
           },
       .arguments = {{0, 4, 0x0C0C0C01}},
       .statusInOffset = 4,
       .digestOffset = {}},
      {.name = "readTemperature",
       .code = 0x80076010,
       .inputLength = 12,
       .outputLength = 8,
       .call = [](uint32_t rin, const char*,
                  tOutputs& o) { return kqVyrBD_readTemperature(rin, 0x0D0D0D02, &o.reading); },
       .arguments = {{0, 4, 0x0D0D0D02}, {4, 4, 0}},
       .statusInOffset = 8,
       .digestOffset = {}},
      {.name = "readPower",
       .code = 0x80076014,
       .inputLength = 12,
       .outputLength = 8,
       .call = [](uint32_t rin, const char*,
                  tOutputs& o) { return kqVyrBD_readPower(rin, 0x0E0E0E03, &o.reading); },
       .arguments = {{0, 4, 0x0E0E0E03}, {4, 4, 0}},
       .statusInOffset = 8,
       .digestOffset = {}},
      {.name = "writeTemperatureShutdownThreshold",
       .code = 0x8007A018,
       .inputLength = 12,
       .outputLength = 4,
       .call = [](uint32_t rin, const char* key,
                  tOutputs&) { return kqVyrBD_writeTemperatureShutdownThreshold(rin, 120, key); },
       .arguments = {{0, 4, 120}},
       .statusInOffset = 8,
       .digestOffset = 4},
      {.name = "readBar32",
       .code = 0x8007601C,
       .inputLength = 8,
       .outputLength = 8,
       .call = [](uint32_t rin, const char*,
                  tOutputs& o) { return kqVyrBD_readBar32(rin, 0xFFD, &o.value); },
       .arguments = {{0, 4, 0xFFD}},
       .statusInOffset = 4,
       .digestOffset = {}},
      {.name = "writeBar32",
       .code = 0x8007A020,
       .inputLength = 16,
       .outputLength = 4,
       .call = [](uint32_t rin, const char* key,
                  tOutputs&) { return kqVyrBD_writeBar32(rin, 0xFFFFFFFF, 0xCAFEF00D, key); },
       .arguments = {{0, 4, 0xFFFFFFFF}, {4, 4, 0xCAFEF00D}},
       .statusInOffset = 12,
       .digestOffset = 8},
      {.name = "readSdram",
       .code = 0x80076044,
       .inputLength = 24,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char*, tOutputs&) {
             return kqVyrBD_readSdram(rin, 0x10100103, readBuffer(), 0x41414141);
           },
       .arguments = {{0, 4, 0x10100103}, {8, 8, in}, {16, 4, 0x41414141}},
       .statusInOffset = 20,
       .digestOffset = {}},
      {.name = "writeSdram",
       .code = 0x8007A040,
       .inputLength = 32,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_writeSdram(rin, 0x20200205, writeBuffer(), 0x42424242, key);
           },
       .arguments = {{0, 4, 0x20200205}, {8, 8, out}, {16, 4, 0x42424242}},
       .statusInOffset = 24,
       .digestOffset = 20},
      {.name = "readByteStream",
       .code = 0x80072030,
       .inputLength = 32,
       .outputLength = 8,
       .call =
           [](uint32_t rin, const char*, tOutputs& o) {
             return kqVyrBD_readByteStream(rin, 0x51515151, 0x52525252, 0x53535353, readBuffer(),
                                           0x43434343, &o.bytesRead);
           },
       .arguments = {{0, 4, 0x51515151},
                     {4, 4, 0x52525252},
                     {8, 4, 0x53535353},
                     {16, 8, in},
                     {24, 4, 0x43434343}},
       .statusInOffset = 28,
       .digestOffset = {}},
      {.name = "writeByteStream",
       .code = 0x80072034,
       .inputLength = 40,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_writeByteStream(rin, 0x61616161, 0x62626262, 0x63636363, writeBuffer(),
                                            0x44444444, 0xA7, key);
           },
       .arguments = {{0, 4, 0x61616161},
                     {4, 4, 0x62626262},
                     {8, 4, 0x63636363},
                     {16, 8, out},
                     {24, 4, 0x44444444},
                     {28, 1, 0xA7}},
       .statusInOffset = 36,
       .digestOffset = 32},
      {.name = "readFlash",
       .code = 0x80072024,
       .inputLength = 32,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char*, tOutputs&) {
             return kqVyrBD_readFlash(rin, 0x71717171, 0x72727272, readBuffer(), 0x45454545, 0xB3);
           },
       .arguments =
           {{0, 4, 0x71717171}, {4, 4, 0x72727272}, {8, 8, in}, {16, 4, 0x45454545}, {20, 1, 0xB3}},
       .statusInOffset = 24,
       .digestOffset = {}},
      {.name = "writeFlash",
       .code = 0x80072028,
       .inputLength = 32,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_writeFlash(rin, 0x81818181, 0x82828282, writeBuffer(), 0x46464646, 0xC4,
                                       0xD5, key);
           },
       .arguments = {{0, 4, 0x81818181},
                     {4, 4, 0x82828282},
                     {8, 8, out},
                     {16, 4, 0x46464646},
                     {20, 1, 0xC4},
                     {21, 1, 0xD5}},
       .statusInOffset = 28,
       .digestOffset = 24},
      {.name = "clearFlash",
       .code = 0x8007A02C,
       .inputLength = 24,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_clearFlash(rin, 0x91919191, 0x92929292, 0x47474747, 0xE6, key);
           },
       .arguments = {{0, 4, 0x91919191}, {4, 4, 0x92929292}, {8, 4, 0x47474747}, {12, 1, 0xE6}},
       .statusInOffset = 20,
       .digestOffset = 16},
      {.name = "flashCpld",
       .code = 0x8007203C,
       .inputLength = 24,
       .outputLength = 4,
       .call = [](uint32_t rin, const char* key,
                  tOutputs&) { return kqVyrBD_flashCpld(rin, writeBuffer(), 0x48484848, key); },
       .arguments = {{0, 8, out}, {8, 4, 0x48484848}},
       .statusInOffset = 16,
       .digestOffset = 12},
      {.name = "writeFpgaImageToSdram",
       .code = 0x8007A048,
       .inputLength = 24,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_writeFpgaImageToSdram(rin, writeBuffer(), 0x49494949, 0xF7, key);
           },
       .arguments = {{0, 8, out}, {8, 4, 0x49494949}, {12, 1, 0xF7}},
       .statusInOffset = 20,
       .digestOffset = 16},
      {.name = "reconfigurePCIeDeviceFromFlash",
       .code = 0x8007A038,
       .inputLength = 16,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_reconfigurePCIeDeviceFromFlash(rin, 0xA1A1A1A1, 0xA2A2A2A2, key);
           },
       .arguments = {{0, 4, 0xA1A1A1A1}, {4, 4, 0xA2A2A2A2}},
       .statusInOffset = 12,
       .digestOffset = 8},
      {.name = "reconfigurePCIeDeviceFromSdram",
       .code = 0x8007A04C,
       .inputLength = 12,
       .outputLength = 4,
       .call =
           [](uint32_t rin, const char* key, tOutputs&) {
             return kqVyrBD_reconfigurePCIeDeviceFromSdram(rin, 0xB1B1B1B1, key);
           },
       .arguments = {{0, 4, 0xB1B1B1B1}},
       .statusInOffset = 8,
       .digestOffset = 4},
  };
}

}  // namespace

uint8_t* readBuffer() { return gReadBuffer.data(); }
const uint8_t* writeBuffer() { return gWriteBuffer.data(); }

void refillReadBuffer() { gReadBuffer.fill(kBufferFill); }

// A single differing byte makes this false, but a write of kBufferFill itself goes unnoticed.
bool readBufferUntouched() {
  return std::all_of(gReadBuffer.begin(), gReadBuffer.end(),
                     [](uint8_t byte) { return byte == kBufferFill; });
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const tBoardFunction& function, std::ostream* out) { *out << function.name; }

const std::vector<tBoardFunction>& boardFunctions() {
  // Built on the first call, so other files may use it while their test suites are being
  // registered. It is not changed afterwards, so pointers to its elements stay valid, which the
  // fault sweep relies on.
  static const std::vector<tBoardFunction> functions = makeBoardFunctions();
  return functions;
}

std::vector<tBoardFunction> keyedBoardFunctions() {
  std::vector<tBoardFunction> keyed;
  for (const tBoardFunction& function : boardFunctions()) {
    // Tests whether an offset is present, not its value, so a digest at offset 0 would count too.
    if (function.digestOffset) keyed.push_back(function);
  }
  return keyed;
}

}  // namespace kqvexilbdu::test
