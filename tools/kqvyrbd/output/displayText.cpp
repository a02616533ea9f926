#include "tools/kqvyrbd/output/displayText.h"

#include <cstdio>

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
  for (const char c : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
    shown += escape;
  }
}

}  // namespace

void setShownCharset(eShownCharset charset) noexcept { charsetInUse = charset; }
eShownCharset shownCharset() noexcept { return charsetInUse; }

tUtf8Character decodeUtf8(std::string_view text, size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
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
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {};
    point = point << 6 | (next & 0x3Fu);
  }
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {};
  return {point, length};
}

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
    } else if (point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F)) {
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
