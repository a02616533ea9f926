#include <cstring>

#include "trace/trace.h"
#include "trace/traceField.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

// The library's component name, the same that its status records carry.
constexpr const char kComponent[] = "kqVyrBDu";
constexpr size_t kComponentWidth = 10;
constexpr size_t kFileWidth = 32;
constexpr uint32_t kLineDigits = 4;

}  // namespace

char* writeTracePart(char* position, uint32_t room, const char* text) noexcept {
  tTraceFieldWriter writer(position, room);
  writer.put(text, std::strlen(text));
  return writer.finish();
}

char* writeRightAligned(char* position, uint32_t room, const char* text, size_t width) noexcept {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  tTraceFieldWriter writer(position, room);
  if (length < width) {
    writer.putRepeated(' ', width - length);
    writer.put(text, length);
  } else {
    writer.put(text + length - width, width);
  }
  return writer.finish();
}

char* formatOpenBracket(char* position, uint32_t room, const tTraceContext&) {
  return writeTracePart(position, room, "[");
}

char* formatComponent(char* position, uint32_t room, const tTraceContext&) {
  return writeRightAligned(position, room, kComponent, kComponentWidth);
}

char* formatFirstSeparator(char* position, uint32_t room, const tTraceContext&) {
  return writeTracePart(position, room, "|");
}

char* formatFile(char* position, uint32_t room, const tTraceContext& context) {
  return writeRightAligned(position, room, context.file, kFileWidth);
}

char* formatSecondSeparator(char* position, uint32_t room, const tTraceContext&) {
  return writeTracePart(position, room, "|");
}

char* formatLine(char* position, uint32_t room, const tTraceContext& context) {
  // Always four digits, so that every prefix has the same width.
  int64_t line = context.line;
  if (line < 0) line = -line;
  char digits[kLineDigits];
  for (uint32_t i = kLineDigits; i != 0; --i) {
    digits[i - 1] = static_cast<char>('0' + line % 10);
    line /= 10;
  }
  tTraceFieldWriter writer(position, room);
  writer.put(digits, kLineDigits);
  return writer.finish();
}

char* formatCloseBracket(char* position, uint32_t room, const tTraceContext&) {
  return writeTracePart(position, room, "] ");
}

char* writeDecimal(char* position, uint64_t value) {
  char digits[20];  // enough for 2^64 - 1
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) *position++ = digits[--count];
  *position = '\0';
  return position;
}

}  // namespace kqvexilbdu::nKQORVO000
