#include "tools/kqvyrbd/output/displayText.h"

namespace kqvexilbdu::tool {
namespace {

eShownCharset charsetInUse = eShownCharset::kUtf8;

// The symbols that the tool's own texts use, as ASCII shows them.
const char* asciiFormOf(uint32_t point) noexcept {
  switch (point) {
    case 0x00B0:  // degree sign: "55.160 °C" becomes "55.160 C"
      return "";
    case 0x2013:  // en dash
    case 0x2014:  // em dash, a reading without value
      return "-";
    case 0x2018:
    case 0x2019:
      return "'";
    case 0x201C:
    case 0x201D:
      return "\"";
    case 0x2026:
      return "...";
    case 0x00D7:
      return "x";
    case 0x00B5:
      return "u";
    case 0x2192:
      return "->";
    default:
      return nullptr;
  }
}

void appendEscaped(std::string& shown, std::string_view bytes) {
  for (const char c : bytes) emu::appendByteEscape(shown, static_cast<uint8_t>(c));
}

}  // namespace

void setShownCharset(eShownCharset charset) noexcept { charsetInUse = charset; }
eShownCharset shownCharset() noexcept { return charsetInUse; }

std::string shownText(std::string_view text, bool keepLines) {
  std::string shown;
  shown.reserve(text.size());
  const bool ascii = charsetInUse == eShownCharset::kAscii;
  for (size_t at = 0; at < text.size();) {
    const tUtf8Character character = decodeUtf8(text, at);
    if (character.length == 0) {  // not UTF-8: the byte as it is, escaped
      appendEscaped(shown, text.substr(at, 1));
      ++at;
      continue;
    }
    const std::string_view bytes = text.substr(at, character.length);
    at += character.length;
    const uint32_t point = character.point;
    if (point == '\n' && keepLines) {
      shown += '\n';
    } else if (emu::isControlCharacter(point)) {
      appendEscaped(shown, bytes);
    } else if (point < 0x80 || !ascii) {
      shown += bytes;
    } else if (const char* form = asciiFormOf(point)) {
      shown += form;
    } else {
      appendEscaped(shown, bytes);
    }
  }
  return shown;
}

}  // namespace kqvexilbdu::tool
