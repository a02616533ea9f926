// UTF-8 as text from outside arrives: the one check of a well-formed sequence, what a
// terminal would act on, and the escape of a byte that must not be shown as it is. Both
// escapers (shownText.h for messages, the tool's displayText.h for its reports) are built
// on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kqvexilbdu::emu {

// The code point of the well-formed UTF-8 sequence at `text[at]` and its length in bytes;
// a length of 0 when the bytes there are none (stray continuation bytes, overlong forms,
// surrogates, values above U+10FFFF, a sequence cut short).
struct tUtf8Character {
  uint32_t point = 0;
  size_t length = 0;
};
tUtf8Character decodeUtf8(std::string_view text, size_t at) noexcept;

// C0, DEL and C1 (U+0080 to U+009F; a terminal reads U+009B as CSI).
constexpr bool isControlCharacter(uint32_t point) noexcept {
  return point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F);
}

// `byte` as \xhh.
void appendByteEscape(std::string& shown, uint8_t byte);

}  // namespace kqvexilbdu::emu
