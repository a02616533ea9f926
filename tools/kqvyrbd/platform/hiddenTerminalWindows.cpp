// The key prompt on a Windows console: echo off through the console's input mode, the line
// read with ReadConsoleA, which gives the typed bytes in the console's input code page.
#include <windows.h>

#include <cstdio>

#include "tools/kqvyrbd/platform/hiddenTerminal.h"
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

tTypedLine tHiddenTerminal::readLine(char* buffer, size_t capacity) {
  tTypedLine line;
  for (;;) {
    char c = 0;
    DWORD got = 0;
    const BOOL read = ::ReadConsoleA(saved_->input, &c, 1, &got, nullptr);
    // Ctrl+C ends the read with nothing, and the console handler has seen it.
    if (read == 0 || interruptRequested()) throw tToolError("the key prompt was interrupted");
    if (got == 0 || c == '\n') break;
    if (line.length == capacity) {
      line.tooLong = true;
      break;
    }
    buffer[line.length++] = c;  // a '\r' before the '\n' is dropped by the caller
  }
  std::fputc('\n', stderr);  // the Enter that echo did not show
  return line;
}

}  // namespace kqvexilbdu::tool
