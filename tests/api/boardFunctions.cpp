/*
 * Holds the table of board functions that the API tests run through, and the two buffers its
 * transfers point at. Each row pairs a lambda, which calls the library with fixed arguments, with
 * the request code, lengths and field offsets that the resulting request is compared with. An
 * argument therefore stands twice in its row, in the call and in the field list, and both must
 * change together. The table is built once and then shared; the read buffer is shared and
 * writable, so a check of it only means something after a refill.
 */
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
  // Both buffers have static storage, so the addresses recorded here stay equal to those the
  // lambdas pass in later calls.
  const uint64_t in = addressOf(readBuffer());
  const uint64_t out = addressOf(writeBuffer());
  return {
      {"readFpgaFrequencyCounter",
       0x8007200C,
       8,
       8,
       [](uint32_t rin, const char*, tOutputs& o) {
         // Read a row in the order of tBoardFunction: here 8 bytes in, 8 bytes out, one argument
         // at offset 0, the status at 4, and empty braces for a function without a digest.
         return kqVyrBD_readFpgaFrequencyCounter(rin, 0x0C0C0C01, &o.frequency, &o.detected);
       },
       {{0, 4, 0x0C0C0C01}},
       4,
       {}},
      {"readTemperature",
       0x80076010,
       12,
       8,
       [](uint32_t rin, const char*, tOutputs& o) {
         // The call passes nothing for offset 4; the second field requires that word to be sent as
         // zero.
         return kqVyrBD_readTemperature(rin, 0x0D0D0D02, &o.reading);
       },
       {{0, 4, 0x0D0D0D02}, {4, 4, 0}},
       8,
       {}},
      {"readPower",
       0x80076014,
       12,
       8,
       [](uint32_t rin, const char*, tOutputs& o) {
         return kqVyrBD_readPower(rin, 0x0E0E0E03, &o.reading);
       },
       {{0, 4, 0x0E0E0E03}, {4, 4, 0}},
       8,
       {}},
      {"writeTemperatureShutdownThreshold",
       0x8007A018,
       12,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         // In each keyed row the digest takes the four bytes just before the status: here 4 and 8,
         // in writeByteStream 32 and 36.
         return kqVyrBD_writeTemperatureShutdownThreshold(rin, 120, key);
       },
       {{0, 4, 120}},
       8,
       4},
      {"readBar32",
       0x8007601C,
       8,
       8,
       [](uint32_t rin, const char*, tOutputs& o) {
         return kqVyrBD_readBar32(rin, 0xFFD, &o.value);
       },
       {{0, 4, 0xFFD}},
       4,
       {}},
      {"writeBar32",
       0x8007A020,
       16,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         return kqVyrBD_writeBar32(rin, 0xFFFFFFFF, 0xCAFEF00D, key);
       },
       {{0, 4, 0xFFFFFFFF}, {4, 4, 0xCAFEF00D}},
       12,
       8},
      {"readSdram",
       0x80076044,
       24,
       4,
       [](uint32_t rin, const char*, tOutputs&) {
         // The request carries the buffer's address, not its bytes. The address sits at offset 8,
         // which leaves bytes 4 to 7 as a gap that no field checks.
         return kqVyrBD_readSdram(rin, 0x10100103, readBuffer(), 0x41414141);
       },
       {{0, 4, 0x10100103}, {8, 8, in}, {16, 4, 0x41414141}},
       20,
       {}},
      {"writeSdram",
       0x8007A040,
       32,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         // The status ends at byte 28, but the length is 32: a structure holding an 8-byte address
         // is padded to a multiple of 8.
         return kqVyrBD_writeSdram(rin, 0x20200205, writeBuffer(), 0x42424242, key);
       },
       {{0, 4, 0x20200205}, {8, 8, out}, {16, 4, 0x42424242}},
       24,
       20},
      {"readByteStream",
       0x80072030,
       32,
       8,
       [](uint32_t rin, const char*, tOutputs& o) {
         return kqVyrBD_readByteStream(rin, 0x51515151, 0x52525252, 0x53535353, readBuffer(),
                                       0x43434343, &o.bytesRead);
       },
       {{0, 4, 0x51515151},
        {4, 4, 0x52525252},
        {8, 4, 0x53535353},
        {16, 8, in},
        {24, 4, 0x43434343}},
       28,
       {}},
      {"writeByteStream",
       0x80072034,
       40,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         // The one-byte argument at 28 is followed by three bytes of gap, since the digest starts
         // at 32.
         return kqVyrBD_writeByteStream(rin, 0x61616161, 0x62626262, 0x63636363, writeBuffer(),
                                        0x44444444, 0xA7, key);
       },
       {{0, 4, 0x61616161},
        {4, 4, 0x62626262},
        {8, 4, 0x63636363},
        {16, 8, out},
        {24, 4, 0x44444444},
        {28, 1, 0xA7}},
       36,
       32},
      {"readFlash",
       0x80072024,
       32,
       4,
       [](uint32_t rin, const char*, tOutputs&) {
         return kqVyrBD_readFlash(rin, 0x71717171, 0x72727272, readBuffer(), 0x45454545, 0xB3);
       },
       {{0, 4, 0x71717171}, {4, 4, 0x72727272}, {8, 8, in}, {16, 4, 0x45454545}, {20, 1, 0xB3}},
       24,
       {}},
      {"writeFlash",
       0x80072028,
       32,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         // Two one-byte arguments lie side by side at 20 and 21; their different values show an
         // exchange of the two.
         return kqVyrBD_writeFlash(rin, 0x81818181, 0x82828282, writeBuffer(), 0x46464646, 0xC4,
                                   0xD5, key);
       },
       {{0, 4, 0x81818181},
        {4, 4, 0x82828282},
        {8, 8, out},
        {16, 4, 0x46464646},
        {20, 1, 0xC4},
        {21, 1, 0xD5}},
       28,
       24},
      {"clearFlash",
       0x8007A02C,
       24,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         return kqVyrBD_clearFlash(rin, 0x91919191, 0x92929292, 0x47474747, 0xE6, key);
       },
       {{0, 4, 0x91919191}, {4, 4, 0x92929292}, {8, 4, 0x47474747}, {12, 1, 0xE6}},
       20,
       16},
      {"flashCpld",
       0x8007203C,
       24,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         // The address comes first because the RIN only selects the board; no row lists it as a
         // field of the request.
         return kqVyrBD_flashCpld(rin, writeBuffer(), 0x48484848, key);
       },
       {{0, 8, out}, {8, 4, 0x48484848}},
       16,
       12},
      {"writeFpgaImageToSdram",
       0x8007A048,
       24,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         return kqVyrBD_writeFpgaImageToSdram(rin, writeBuffer(), 0x49494949, 0xF7, key);
       },
       {{0, 8, out}, {8, 4, 0x49494949}, {12, 1, 0xF7}},
       20,
       16},
      {"reconfigurePCIeDeviceFromFlash",
       0x8007A038,
       16,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         return kqVyrBD_reconfigurePCIeDeviceFromFlash(rin, 0xA1A1A1A1, 0xA2A2A2A2, key);
       },
       {{0, 4, 0xA1A1A1A1}, {4, 4, 0xA2A2A2A2}},
       12,
       8},
      {"reconfigurePCIeDeviceFromSdram",
       0x8007A04C,
       12,
       4,
       [](uint32_t rin, const char* key, tOutputs&) {
         return kqVyrBD_reconfigurePCIeDeviceFromSdram(rin, 0xB1B1B1B1, key);
       },
       {{0, 4, 0xB1B1B1B1}},
       8,
       4},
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
