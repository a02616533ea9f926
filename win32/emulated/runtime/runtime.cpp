// The small things: the counted last error, debugger output, the runtime's bounded
// formatter and DeleteCriticalSection.
#include <cstdio>
#include <mutex>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/lastError.h"
#include "win32/emulated/runtime/debugOutput.h"

namespace kqvexilbdu::emu {

namespace {

// Held while the listener runs, so that texts reach it one at a time (as the system's
// debug output is serialised) and a listener that is replaced is never called again.
// Recursive so that a listener may itself replace the listener.
std::recursive_mutex debugMutex;
tDebugListener debugListener = nullptr;
void* debugContext = nullptr;

// The format is the caller's, as it is for the runtime function this stands in for.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
int formatBounded(char* buffer, size_t size, const char* format, va_list arguments) {
  return std::vsnprintf(buffer, size, format, arguments);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

DWORD WINAPI GetLastError(void) {
  countCall(eFunction::GetLastError);
  return lastError();
}

void WINAPI SetLastError(DWORD error) {
  countCall(eFunction::SetLastError);
  setLastError(error);
}

void setDebugListener(tDebugListener listener, void* context) {
  std::lock_guard guard(debugMutex);
  debugListener = listener;
  debugContext = context;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (auto fault = countCall(eFunction::OutputDebugStringA)) {
    setLastError(*fault);
    return;
  }
  std::lock_guard guard(debugMutex);
  if (text == nullptr) return;
  if (debugListener != nullptr) {
    debugListener(text, debugContext);
  } else {
    writeDebugOutput(text);
  }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION) {
  // Nothing of ours lives in a CRITICAL_SECTION; the call is only counted.
  if (auto fault = countCall(eFunction::DeleteCriticalSection)) setLastError(*fault);
}

// As the Microsoft runtime documents it: at most `count` characters (or as many as fit
// with _TRUNCATE), always NUL-terminated; -1 when the output was cut. A count that does
// not fit the buffer without _TRUNCATE is an error when the output is too long for the
// buffer: the buffer is emptied. Invalid arguments return -1 and write nothing.
int _vsnprintf_s(char* buffer, size_t sizeOfBuffer, size_t count, const char* format,
                 va_list arguments) {
  countCall(eFunction::_vsnprintf_s);
  if (buffer == nullptr || sizeOfBuffer == 0) return -1;
  if (format == nullptr) {
    buffer[0] = '\0';
    return -1;
  }
  const bool truncating = count == _TRUNCATE || count < sizeOfBuffer;
  const size_t limit = count < sizeOfBuffer ? count : sizeOfBuffer - 1;
  const int length = formatBounded(buffer, limit + 1, format, arguments);
  if (length < 0) {
    buffer[0] = '\0';
    return -1;
  }
  if (static_cast<size_t>(length) <= limit) return length;
  if (!truncating) buffer[0] = '\0';
  return -1;
}

}  // namespace kqvexilbdu::emu
