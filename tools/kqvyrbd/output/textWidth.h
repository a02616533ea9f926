// How wide a text of the tool's shows on a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace kqvexilbdu::tool {

// Columns that UTF-8 `text` takes: one a character, as the tool's texts hold no wide ones;
// continuation bytes take none.
inline size_t displayWidth(std::string_view text) noexcept {
  size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return width;
}

}  // namespace kqvexilbdu::tool
