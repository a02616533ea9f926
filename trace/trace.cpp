#include "trace/trace.h"

#include <cstdarg>
#include <cstring>

#include "trace/traceField.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

// Formats into `room` bytes at `position`, cutting what does not fit. A null format
// leaves the NUL already at `position`.
void formatInto(char* position, uint32_t room, const char* format, va_list arguments) {
  if (format == nullptr || room == 0) return;
  _vsnprintf_s(position, room, _TRUNCATE, format, arguments);
}

void writeLine(const tTraceContext& context, const char* format, va_list arguments) {
  char buffer[kTraceBufferSize];
  buffer[0] = '\0';
  const auto roomFrom = [&buffer](const char* at) {
    return static_cast<uint32_t>(kTraceBufferSize - static_cast<size_t>(at - buffer));
  };

  char* position = buffer;
  for (const tTracePrefixFormatter* formatter = kTraceSettings.tracePrefixFormatters;
       formatter != nullptr && *formatter != nullptr; ++formatter) {
    position = (*formatter)(position, roomFrom(position), context);
  }

  char* const message = position;
  formatInto(message, roomFrom(message), format, arguments);

  // Cut the message so that the ending fits before the last byte; an ending too long for
  // the line cuts the message away entirely, never the prefix.
  const char* ending = context.ending != nullptr ? context.ending : "";
  const size_t endingLength = std::strlen(ending);
  size_t cut = kTraceBufferSize - 1 -
               (endingLength < kTraceBufferSize - 1 ? endingLength : kTraceBufferSize - 1);
  const auto messageOffset = static_cast<size_t>(message - buffer);
  if (cut < messageOffset) cut = messageOffset;
  buffer[cut] = '\0';

  position = message + std::strlen(message);
  writeTracePart(position, roomFrom(position), ending);
  kTraceSettings.traceOutput(buffer);
}

}  // namespace

void traceDebug(int32_t, const char*, ...) {}

void tracePrint(const char* format, ...) {
  char buffer[kTraceBufferSize];
  buffer[0] = '\0';
  va_list arguments;
  va_start(arguments, format);
  formatInto(buffer, kTraceBufferSize, format, arguments);
  va_end(arguments);
  buffer[kTraceBufferSize - 1] = '\0';
  kTraceSettings.traceOutput(buffer);
}

void traceLine(const tTraceContext& context, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeLine(context, format, arguments);
  va_end(arguments);
}

void traceReport(int32_t level, const tTraceContext& context, const char* format, ...) {
  if (level < kTraceSettings.traceReportThreshold) return;
  va_list arguments;
  va_start(arguments, format);
  writeLine(context, format, arguments);
  va_end(arguments);
}

}  // namespace kqvexilbdu::nKQORVO000
