#include "tools/kqvyrbd/output/jsonWriter.h"

#include <cinttypes>

#include "tools/kqvyrbd/output/displayText.h"

namespace kqvexilbdu::tool {

namespace {

// A code point as JSON escapes it: \uXXXX, or a surrogate pair above U+FFFF.
std::string unicodeEscapes(uint32_t point) {
  char escape[16];
  if (point < 0x10000) {
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
  } else {
    const uint32_t offset = point - 0x10000;
    std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x",
                  static_cast<unsigned>(0xD800 + (offset >> 10)),
                  static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
  }
  return escape;
}

}  // namespace

std::string jsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else if (c < 0x80) {
      quoted += static_cast<char>(c);
    } else if (const tUtf8Character character = decodeUtf8(text, at); character.length != 0) {
      // Outside a UTF-8 locale the output stays ASCII: the same string, as \u escapes.
      if (shownCharset() == eShownCharset::kAscii) {
        quoted += unicodeEscapes(character.point);
      } else {
        quoted += text.substr(at, character.length);
      }
      at += character.length - 1;
    } else {
      quoted += "\\ufffd";
    }
  }
  quoted += '"';
  return quoted;
}

void tJsonWriter::raw(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

void tJsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!needsComma_.empty()) {
    if (needsComma_.back()) raw(",");
    needsComma_.back() = true;
  }
}

void tJsonWriter::beginObject() {
  beforeValue();
  raw("{");
  needsComma_.push_back(false);
}

void tJsonWriter::endObject() {
  needsComma_.pop_back();
  raw("}");
}

void tJsonWriter::beginArray() {
  beforeValue();
  raw("[");
  needsComma_.push_back(false);
}

void tJsonWriter::endArray() {
  needsComma_.pop_back();
  raw("]");
}

void tJsonWriter::key(std::string_view name) {
  beforeValue();
  raw(jsonQuoted(name));
  raw(":");
  afterKey_ = true;
}

void tJsonWriter::string(std::string_view text) {
  beforeValue();
  raw(jsonQuoted(text));
}

void tJsonWriter::number(int64_t value) {
  beforeValue();
  std::fprintf(out_, "%" PRId64, value);
}

void tJsonWriter::number(uint64_t value) {
  beforeValue();
  std::fprintf(out_, "%" PRIu64, value);
}

void tJsonWriter::number(double value, int decimals) {
  beforeValue();
  std::fprintf(out_, "%.*f", decimals, value);
}

void tJsonWriter::boolean(bool value) {
  beforeValue();
  raw(value ? "true" : "false");
}

void tJsonWriter::null() {
  beforeValue();
  raw("null");
}

}  // namespace kqvexilbdu::tool
