#include "trace/tConsoleTraceDestination.h"

#include "trace/trace.h"

namespace kqvexilbdu::nKQORVO000 {

void tConsoleTraceDestination::writeCounted(const char* data, uint32_t length) {
  // "%.<length>s" stops after `length` characters, so the data needs no NUL. For no
  // characters the data is not handed on at all: the address checker's formatter hook
  // takes a precision of 0 as none and would read on to a NUL that need not exist.
  const char* const text = (data == nullptr || length == 0) ? "" : data;
  char format[16];  // '%', '.', up to 10 digits, 's', NUL
  format[0] = '%';
  format[1] = '.';
  char* end = writeDecimal(format + 2, length);
  end[0] = 's';
  end[1] = '\0';
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  tracePrint(format, text);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

void tConsoleTraceDestination::writeText(const char* text) {
  tracePrint("%s", text != nullptr ? text : "");
}

char* tConsoleTraceDestination::getSelectionOption(char* buffer, uint32_t size,
                                                   uint32_t* neededSize) const {
  char* stop = nullptr;
  if (buffer != nullptr) {
    uint32_t i = 0;
    while (i < size) {
      buffer[i] = kSelectionOption[i];
      if (kSelectionOption[i] == '\0') break;
      ++i;
    }
    stop = buffer + i;
    if (size != 0) buffer[size - 1] = '\0';
  }
  if (neededSize != nullptr) *neededSize = static_cast<uint32_t>(sizeof(kSelectionOption));
  return stop;
}

}  // namespace kqvexilbdu::nKQORVO000
