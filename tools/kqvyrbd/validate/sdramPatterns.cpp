#include "tools/kqvyrbd/validate/sdramPatterns.h"

#include <bit>
#include <cstring>

namespace kqvexilbdu::tool {
namespace {

// splitmix64: every word of the random pattern from the seed and its index alone, so that
// a chunk is made without the ones before it.
uint64_t mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

uint32_t wordAt(ePattern pattern, uint32_t areaAddress, uint64_t seed, uint64_t offset) {
  const uint64_t index = offset / 4;
  switch (pattern) {
    case ePattern::kWalkingOnes:
      return uint32_t{1} << (index % 32);
    case ePattern::kAddressInAddress:
      return static_cast<uint32_t>(areaAddress + offset);
    case ePattern::kRandom:
      break;
  }
  return static_cast<uint32_t>(mix(seed ^ index));
}

}  // namespace

const char* patternName(ePattern pattern) {
  switch (pattern) {
    case ePattern::kWalkingOnes:
      return "walking ones";
    case ePattern::kAddressInAddress:
      return "address in address";
    case ePattern::kRandom:
      break;
  }
  return "random";
}

void fillPattern(ePattern pattern, uint32_t areaAddress, uint64_t seed, uint64_t offset,
                 std::span<uint8_t> bytes) {
  const size_t whole = bytes.size() / 4 * 4;
  for (size_t at = 0; at < whole; at += 4) {
    const uint32_t word = wordAt(pattern, areaAddress, seed, offset + at);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes.data() + at, &word, 4);
    } else {
      for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
    }
  }
  // The last word of an area whose length is not a multiple of 4, as far as it reaches.
  const uint32_t last = wordAt(pattern, areaAddress, seed, offset + whole);
  for (size_t i = whole; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(last >> (8 * (i - whole)));
  }
}

}  // namespace kqvexilbdu::tool
