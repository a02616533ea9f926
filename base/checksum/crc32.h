// CRC-32 with the IEEE 802.3 polynomial, reflected, as zlib's crc32 computes it.
#pragma once

#include <cstdint>
#include <span>

namespace kqvexilbdu::emu {

// CRC-32 over `bytes`, continuing from `crc` (0 to start).
uint32_t crc32(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace kqvexilbdu::emu
