// The patterns of the SDRAM test, as 32-bit little-endian words counted from the start of
// the area: walking ones (each word one bit, the bit moving along the words), address in
// address (each word holds its own byte address, which shows aliased or stuck address
// lines), and random words from a seed.
#pragma once

#include <cstdint>
#include <span>

namespace kqvexilbdu::tool {

enum class ePattern { kWalkingOnes, kAddressInAddress, kRandom };

inline constexpr ePattern kPatterns[] = {ePattern::kWalkingOnes, ePattern::kAddressInAddress,
                                         ePattern::kRandom};

const char* patternName(ePattern pattern);  // "walking ones"

// Fills `bytes` with the pattern as it stands at `offset` bytes into an area that starts at
// the SDRAM address `areaAddress`; `offset` is a multiple of 4 (a chunk's start).
void fillPattern(ePattern pattern, uint32_t areaAddress, uint64_t seed, uint64_t offset,
                 std::span<uint8_t> bytes);

}  // namespace kqvexilbdu::tool
