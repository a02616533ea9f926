#include "tools/kqvyrbd/cli/numbers.h"

namespace kqvexilbdu::tool {
namespace {

std::optional<unsigned> digitValue(char c, unsigned base) {
  unsigned value = 0;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a') + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A') + 10;
  } else {
    return std::nullopt;
  }
  if (value >= base) return std::nullopt;
  return value;
}

// The multiplier that a size suffix stands for; 1 without one.
uint64_t takeSuffix(std::string_view& text) {
  if (text.empty()) return 1;
  switch (text.back()) {
    case 'K':
    case 'k':
      text.remove_suffix(1);
      return uint64_t{1} << 10;
    case 'M':
    case 'm':
      text.remove_suffix(1);
      return uint64_t{1} << 20;
    default:
      return 1;
  }
}

}  // namespace

std::optional<uint64_t> parseNumber(std::string_view text, eNumberStyle style, uint64_t max) {
  uint64_t multiplier = 1;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // In hex, a trailing 'm' or 'k' is no digit, so the suffix reads the same in both bases.
  if (style == eNumberStyle::kSize) multiplier = takeSuffix(text);
  if (text.empty()) return std::nullopt;

  uint64_t value = 0;
  for (char c : text) {
    const auto digit = digitValue(c, base);
    if (!digit) return std::nullopt;
    if (value > (UINT64_MAX - *digit) / base) return std::nullopt;
    value = value * base + *digit;
  }
  if (value > UINT64_MAX / multiplier) return std::nullopt;
  value *= multiplier;
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace kqvexilbdu::tool
