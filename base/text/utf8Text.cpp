#include "base/text/utf8Text.h"

namespace kqvexilbdu::emu {

tUtf8Character decodeUtf8(std::string_view text, size_t at) noexcept {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  uint32_t lowest = 0;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  uint32_t point = lead & (0x3Fu >> (length - 1));
  for (size_t index = 1; index < length; ++index) {
    const auto next = static_cast<uint8_t>(text[at + index]);
    if ((next & 0xC0) != 0x80) return {};
    point = point << 6 | (next & 0x3Fu);
  }
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {};
  return {point, length};
}

void appendByteEscape(std::string& shown, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  shown += "\\x";
  shown += kDigits[byte >> 4];
  shown += kDigits[byte & 0xF];
}

}  // namespace kqvexilbdu::emu
