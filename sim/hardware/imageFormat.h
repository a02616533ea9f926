// The format of FPGA images and CPLD data that the simulated board accepts.
//
// Both start with a 16-byte little-endian header: a magic number that names the kind,
// the version the board shows once the data is loaded (kRegImageVersion or
// kRegCpldVersion), the length of the payload that follows the header, and the CRC-32
// of that payload (base/checksum/crc32.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/checksum/crc32.h"
#include "sim/memory/tSparseMemory.h"

namespace kqvexilbdu::emu {

struct tImageHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t payloadLength;
  uint32_t payloadCrc;
};
static_assert(sizeof(tImageHeader) == 16);
static_assert(offsetof(tImageHeader, magic) == 0);
static_assert(offsetof(tImageHeader, version) == 4);
static_assert(offsetof(tImageHeader, payloadLength) == 8);
static_assert(offsetof(tImageHeader, payloadCrc) == 12);

inline constexpr uint32_t kFpgaImageMagic = 0x41475046;  // "FPGA" in memory order
inline constexpr uint32_t kCpldDataMagic = 0x444C5043;   // "CPLD" in memory order

// A complete image (header and payload) for `payload`: what tools and tests send.
std::vector<uint8_t> makeImage(uint32_t magic, uint32_t version, std::span<const uint8_t> payload);

// Checks of data that the board is about to load; each returns a driver status and, on
// success, the header. CPLD data comes from the caller's memory and must be exactly one
// header and its payload; a stored FPGA image must fit, header and payload, in the
// `available` bytes from `offset`.
int32_t checkCallerCpldData(uint64_t callerAddress, uint32_t length, tImageHeader& header);
int32_t checkCallerFpgaImage(uint64_t callerAddress, uint32_t length, tImageHeader& header);
int32_t checkStoredFpgaImage(const tSparseMemory& memory, uint64_t offset, uint64_t available,
                             tImageHeader& header);

}  // namespace kqvexilbdu::emu
