#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/windowsErrors.h"

namespace kqvexilbdu::tool {
namespace {

UINT consoleOutputPage = 0;

void restoreConsoleOutputPage() { ::SetConsoleOutputCP(consoleOutputPage); }

}  // namespace

std::string systemMessage(unsigned long error) {
  char text[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

void wipeBytes(void* bytes, size_t count) noexcept { ::SecureZeroMemory(bytes, count); }

void keepKeysOutOfCrashDumps() noexcept {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // WerSetFlags (kernel32) keeps the heap, where a key lives, out of an error report.
  using tWerSetFlags = HRESULT(WINAPI*)(DWORD);
  constexpr DWORD kNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
  if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
    if (const auto setFlags = reinterpret_cast<tWerSetFlags>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "WerSetFlags")))) {
      setFlags(kNoHeap);
    }
  }
}

// _putenv_s changes the C runtime's copy, which getenv reads, and the process's own block;
// an empty value removes the variable.
void setEnvironmentVariable(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

void prepareStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The console's output code page belongs to the console, which outlives the tool: it is
  // given back as it was when the tool exits.
  consoleOutputPage = ::GetConsoleOutputCP();
  if (consoleOutputPage != 0 && consoleOutputPage != CP_UTF8 &&
      ::SetConsoleOutputCP(CP_UTF8) != 0) {
    std::atexit(restoreConsoleOutputPage);
  }
}

// The console was set to UTF-8 above; a file or a pipe takes the UTF-8 of the reports as
// it comes, as on other platforms.
bool localeShowsUtf8() { return true; }

// A Windows pipe tells its writer of a gone reader only through the failing write itself,
// whose error the C runtime does not keep: such output is reported as a write failure.
bool standardOutputClosed() { return false; }

}  // namespace kqvexilbdu::tool
