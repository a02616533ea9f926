#include "tools/kqvyrbd/top/sparkline.h"

#include <algorithm>
#include <cmath>

namespace kqvexilbdu::tool {
namespace {

constexpr tGlyphs kUnicodeGlyphs = {
    {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"}, " ", "—", "°C", "…",
};
constexpr tGlyphs kAsciiGlyphs = {
    {"_", ".", "-", ":", "=", "+", "*", "#"}, " ", "-", "C", "~",
};

}  // namespace

const tGlyphs& glyphsFor(bool utf8) noexcept { return utf8 ? kUnicodeGlyphs : kAsciiGlyphs; }

std::string sparkline(std::span<const tTopPoint> history, size_t width, const tGlyphs& glyphs) {
  const auto shown = history.last(std::min(width, history.size()));
  double lowest = INFINITY;
  double highest = -INFINITY;
  for (const tTopPoint& point : shown) {
    if (!point.value || !std::isfinite(*point.value)) continue;
    lowest = std::min(lowest, *point.value);
    highest = std::max(highest, *point.value);
  }
  const double span = highest - lowest;
  constexpr size_t kTop = std::tuple_size_v<decltype(glyphs.levels)> - 1;

  std::string line;
  for (size_t pad = shown.size(); pad < width; ++pad) line += ' ';
  for (const tTopPoint& point : shown) {
    if (!point.value || !std::isfinite(*point.value)) {
      line += glyphs.gap;
      continue;
    }
    const double fraction = span > 0 ? (*point.value - lowest) / span : 0.0;
    const auto level = static_cast<size_t>(std::lround(fraction * kTop));
    line += glyphs.levels[std::min(level, kTop)];
  }
  return line;
}

}  // namespace kqvexilbdu::tool
