#include "base/checksum/crc32.h"

#include <array>

namespace kqvexilbdu::emu {
namespace {

// Eight tables, eight bytes a step: table k gives a byte's CRC followed by k zero bytes,
// so a step costs eight independent look-ups instead of a chain of eight (a board's state
// is checked with every change of it).
using tCrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr tCrcTables makeCrcTables() {
  tCrcTables tables{};
  for (uint32_t index = 0; index < 256; ++index) {
    uint32_t value = index;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    tables[0][index] = value;
  }
  for (size_t table = 1; table < tables.size(); ++table) {
    for (uint32_t index = 0; index < 256; ++index) {
      const uint32_t previous = tables[table - 1][index];
      tables[table][index] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}
constexpr tCrcTables kCrcTables = makeCrcTables();

}  // namespace

uint32_t crc32(uint32_t crc, std::span<const uint8_t> bytes) {
  const auto& t = kCrcTables;
  crc = ~crc;
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const uint8_t* b = bytes.data() + at;
    const uint32_t low =
        crc ^ (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  for (; at < bytes.size(); ++at) crc = t[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace kqvexilbdu::emu
