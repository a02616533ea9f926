// The CRC-32 that board.txt, the page maps and the shared record carry: zlib's, whatever
// the length and alignment of the bytes and however they are split.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/checksum/crc32.h"

namespace kqvexilbdu::emu {
namespace {

// One bit at a time, straight from the polynomial.
uint32_t crcBitByBit(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  const std::string_view check = "123456789";
  EXPECT_EQ(crc32(0, std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())),
            0xCBF43926u);
  EXPECT_EQ(crc32(0, {}), 0u);
}

TEST(Crc32, AgreesWithTheBitwiseFormAtEveryLengthOffsetAndSplit) {
  std::vector<uint8_t> bytes(80);
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = uint8_t(index * 37 + 11);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; offset + length <= bytes.size(); ++length) {
      const std::span<const uint8_t> part(bytes.data() + offset, length);
      const uint32_t expected = crcBitByBit(part);
      ASSERT_EQ(crc32(0, part), expected) << offset << " " << length;
      const size_t half = length / 3;
      ASSERT_EQ(crc32(crc32(0, part.first(half)), part.subspan(half)), expected)
          << offset << " " << length;
    }
  }
}

}  // namespace
}  // namespace kqvexilbdu::emu
