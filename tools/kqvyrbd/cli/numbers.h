// Numbers on the command line: decimal or 0x hexadecimal; sizes, addresses and offsets may
// end in K (1024) or M (1024 * 1024).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kqvexilbdu::tool {

enum class eNumberStyle {
  kPlain,  // 42, 0x2A
  kSize,   // also 64K, 0x10M, 512M
};

// The value of `text`, or nothing when it is not a number of that style or exceeds `max`.
std::optional<uint64_t> parseNumber(std::string_view text, eNumberStyle style, uint64_t max);

}  // namespace kqvexilbdu::tool
