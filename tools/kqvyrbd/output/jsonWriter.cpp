#include "tools/kqvyrbd/output/jsonWriter.h"

#include <cinttypes>

namespace kqvexilbdu::tool {
namespace {

// The length of the valid UTF-8 sequence that starts at `text[at]`, or 0.
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t lowest = 0;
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
    return 0;
  }
  if (at + length > text.size()) return 0;
  uint32_t point = lead & (0x3Fu >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3Fu);
  }
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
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
    } else if (const size_t length = utf8SequenceLength(text, at); length != 0) {
      quoted += text.substr(at, length);
      at += length - 1;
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
