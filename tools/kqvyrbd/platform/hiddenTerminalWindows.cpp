// The key prompt on a Windows console: echo off through the console's input mode, the line
// read with ReadConsoleW, in UTF-16 whatever the console's input code page, kept as UTF-8.
#include <windows.h>

#include <cstdio>

#include "tools/kqvyrbd/platform/hiddenTerminal.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

struct tHiddenTerminal::tSaved {
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};

tHiddenTerminal::tHiddenTerminal() : saved_(std::make_unique<tSaved>()) {
  saved_->input = ::GetStdHandle(STD_INPUT_HANDLE);
  // GetConsoleMode fails for a file or a pipe: only a console can hide what is typed.
  if (saved_->input == INVALID_HANDLE_VALUE || saved_->input == nullptr ||
      ::GetConsoleMode(saved_->input, &saved_->mode) == 0) {
    throw tUsageError("--key-prompt needs a console on stdin; use --key-file or --key-env");
  }
  // Line input stays on, so that the line can be edited; Ctrl+C still reaches the handler.
  const DWORD quiet = (saved_->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                      ENABLE_PROCESSED_INPUT;
  // Whatever was typed before the prompt is dropped first, as on a POSIX terminal.
  ::FlushConsoleInputBuffer(saved_->input);
  if (::SetConsoleMode(saved_->input, quiet) == 0) {
    throw tUsageError("cannot turn off echo on the console");
  }
}

tHiddenTerminal::~tHiddenTerminal() { ::SetConsoleMode(saved_->input, saved_->mode); }

void tHiddenTerminal::prompt(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// One UTF-16 unit at a time, each character kept as UTF-8 (a surrogate pair as one): the
// key a user types is the same bytes as in a key file or a variable.
tTypedLine tHiddenTerminal::readLine(char* buffer, size_t capacity) {
  tTypedLine line;
  wchar_t units[2] = {};
  size_t pending = 0;
  for (;;) {
    DWORD got = 0;
    const BOOL read = ::ReadConsoleW(saved_->input, &units[pending], 1, &got, nullptr);
    // Ctrl+C ends the read with nothing, and the console handler has seen it.
    if (read == 0 || interruptRequested()) {
      wipeBytes(units, sizeof units);
      throw tToolError("the key prompt was interrupted");
    }
    if (got == 0 || units[pending] == L'\n') break;
    if (units[pending] >= 0xD800 && units[pending] < 0xDC00 && pending == 0) {
      pending = 1;  // the first half of a pair: the second follows
      continue;
    }
    // A size of 0 would ask for the length only.
    const int room = static_cast<int>(capacity - line.length);
    const int length = room == 0
                           ? 0
                           : ::WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(pending + 1),
                                                   buffer + line.length, room, nullptr, nullptr);
    pending = 0;
    if (length <= 0) {
      line.tooLong = true;  // no room left for the character
      break;
    }
    line.length += static_cast<size_t>(length);  // a '\r' before the '\n' is dropped by the caller
  }
  wipeBytes(units, sizeof units);
  std::fputc('\n', stderr);  // the Enter that echo did not show, before the report comes
  std::fflush(stderr);
  return line;
}

}  // namespace kqvexilbdu::tool
