#include "tools/kqvyrbd/validate/sdramPatterns.h"

#include <algorithm>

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
  for (size_t at = 0; at < bytes.size(); at += 4) {
    const uint32_t word = wordAt(pattern, areaAddress, seed, offset + at);
    const size_t count = std::min<size_t>(4, bytes.size() - at);
    for (size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

}  // namespace kqvexilbdu::tool
