#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/text/utf16Text.h"
#include "tools/kqvyrbd/platform/consoleText.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/windowsErrors.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

UINT consoleOutputPage = 0;

void restoreConsoleOutputPage() { ::SetConsoleOutputCP(consoleOutputPage); }

// stderr's console and its mode before virtual-terminal processing was turned on.
HANDLE errorConsole = nullptr;
DWORD errorConsoleMode = 0;
bool errorConsoleClearsLines = false;

void restoreErrorConsoleMode() { ::SetConsoleMode(errorConsole, errorConsoleMode); }

// Progress clears the rest of its line with "\033[K", which a console shows as such unless
// it processes virtual-terminal sequences; the mode belongs to the console, which outlives
// the tool, and is given back as it was at exit.
void takeEscapesOnErrorConsole() {
  errorConsole = ::GetStdHandle(STD_ERROR_HANDLE);
  if (errorConsole == nullptr || errorConsole == INVALID_HANDLE_VALUE ||
      ::GetConsoleMode(errorConsole, &errorConsoleMode) == 0) {
    return;
  }
  if ((errorConsoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    errorConsoleClearsLines = true;
  } else if (::SetConsoleMode(errorConsole, errorConsoleMode | ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    errorConsoleClearsLines = true;
    std::atexit(restoreErrorConsoleMode);
  }
}

}  // namespace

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

// The process's block (which GetEnvironmentVariableW reads, in the DLL too) and the C
// runtime's copies (getenv's and _wgetenv's) both: _wputenv_s changes the runtime's, and
// an empty value removes the variable.
void setEnvironmentVariable(const char* name, const std::string& value) {
  const std::wstring wideName = wideText(name);
  const std::wstring wideValue = wideText(value);
  ::SetEnvironmentVariableW(wideName.c_str(), value.empty() ? nullptr : wideValue.c_str());
  _wputenv_s(wideName.c_str(), wideValue.c_str());
}

std::FILE* openFile(std::string_view path, const char* mode) {
  const std::wstring wideMode = wideText(mode);
  return _wfopen(wideText(path).c_str(), wideMode.c_str());
}

std::vector<std::string> utf8Arguments(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int index = 0; index < argc; ++index) {
    const std::wstring_view argument(argv[index]);
    auto text = emu::utf8Text(argument);
    if (!text) {
      throw tUsageError("argument " + std::to_string(index) + " ('" + emu::shownUtf8Text(argument) +
                        "') is not valid Unicode: it holds a lone UTF-16 surrogate");
    }
    arguments.push_back(std::move(*text));
  }
  return arguments;
}

std::wstring wideText(std::string_view text) {
  auto wide = emu::utf16Text(text);
  if (!wide) throw tUsageError("'" + std::string(text) + "' is not UTF-8");
  return std::move(*wide);
}

void prepareStandardStreams() {
  showTextOnConsoleInUtf16();
  takeEscapesOnErrorConsole();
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

// stdin is in binary mode for data: a line typed at a console is read from the console
// itself, as the text it is.
std::optional<std::string> readTypedLine(size_t limit) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetConsoleMode(input, &mode) == 0) {
    return std::nullopt;  // no console: nobody types here
  }
  std::wstring typed;
  for (;;) {
    wchar_t units[256];
    DWORD got = 0;
    // Ctrl+C ends the read with nothing.
    if (::ReadConsoleW(input, units, 256, &got, nullptr) == 0 || got == 0) return std::nullopt;
    typed.append(units, got);
    if (typed.back() == L'\n') break;
  }
  while (!typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r')) typed.pop_back();
  std::string line = emu::shownUtf8Text(typed);
  if (line.size() > limit) line.resize(limit);
  return line;
}

std::string standardErrorOf(void (*call)()) {
  constexpr DWORD kKept = 65536;  // the pipe holds it all: the writer never waits for a reader
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  std::fflush(stderr);
  if (::CreatePipe(&read, &write, nullptr, kKept) == 0) {
    call();
    return {};
  }
  const int pipe = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY);
  const int saved = _dup(2);
  const bool redirected = pipe >= 0 && saved >= 0 && _dup2(pipe, 2) == 0;
  call();
  std::fflush(stderr);
  if (redirected) _dup2(saved, 2);
  if (saved >= 0) _close(saved);
  if (pipe >= 0) {
    _close(pipe);  // the pipe's last writing end: the read below ends at what was written
  } else {
    ::CloseHandle(write);
  }
  std::string written;
  char bytes[4096];
  DWORD got = 0;
  while (written.size() < kKept && ::ReadFile(read, bytes, sizeof bytes, &got, nullptr) != 0 &&
         got > 0) {
    written.append(bytes, got);
  }
  ::CloseHandle(read);
  return written;
}

bool standardErrorClearsLines() { return errorConsoleClearsLines; }

}  // namespace kqvexilbdu::tool
