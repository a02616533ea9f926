#include "base/text/shownText.h"

#include <cstdint>

namespace kqvexilbdu::emu {
namespace {

// The length of the well-formed UTF-8 sequence at `text[at]`, or 0 when there is none
// (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF).
size_t utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t index) { return static_cast<uint8_t>(text[at + index]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (size_t index = 2; index < length; ++index) {
    if (byte(index) < 0x80 || byte(index) > 0xBF) return 0;
  }
  return length;
}

// U+0080 to U+009F are control characters too (a terminal reads U+009B as CSI).
bool isC1Control(std::string_view text, size_t at) {
  return static_cast<uint8_t>(text[at]) == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0;
}

void appendEscape(std::string& shown, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  switch (byte) {
    case '\n':
      shown += "\\n";
      return;
    case '\r':
      shown += "\\r";
      return;
    case '\t':
      shown += "\\t";
      return;
    case '\\':
      shown += "\\\\";
      return;
    default:
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
  }
}

}  // namespace

std::string shownText(std::string_view text, size_t limit) {
  std::string shown;
  size_t at = 0;
  while (at < text.size() && at < limit) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += static_cast<char>(byte);
      ++at;
    } else if (const size_t length = byte >= 0x80 ? utf8SequenceAt(text, at) : 0;
               length != 0 && !isC1Control(text, at)) {
      shown.append(text.substr(at, length));
      at += length;
    } else {
      appendEscape(shown, byte);
      ++at;
    }
  }
  if (at < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

}  // namespace kqvexilbdu::emu
