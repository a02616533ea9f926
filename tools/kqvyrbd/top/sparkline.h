// The characters `top` draws with, in a UTF-8 terminal or in plain ASCII, and the
// sparkline of a reading's recent history.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "tools/kqvyrbd/top/topSnapshot.h"

namespace kqvexilbdu::tool {

struct tGlyphs {
  std::array<const char*, 8> levels;  // lowest to highest
  const char* gap;                    // a sample without a value
  const char* none;                   // a reading without a value
  const char* degrees;                // the unit of temperatures
  const char* ellipsis;               // the end of a line that did not fit
};

const tGlyphs& glyphsFor(bool utf8) noexcept;

// The last `width` samples of `history`, one character each, scaled from the lowest to
// the highest value among them (a steady reading is a flat line at the bottom); a sample
// without a value is a gap. A history shorter than `width` is padded on the left, so that
// the newest sample is always at the right end.
std::string sparkline(std::span<const tTopPoint> history, size_t width, const tGlyphs& glyphs);

}  // namespace kqvexilbdu::tool
