#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "tools/kqvyrbd/platform/hiddenTerminal.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

struct tHiddenTerminal::tSaved {
  termios settings{};
};

tHiddenTerminal::tHiddenTerminal() : saved_(std::make_unique<tSaved>()) {
  if (::isatty(STDIN_FILENO) == 0) {
    throw tUsageError("--key-prompt needs a terminal on stdin; use --key-file or --key-env");
  }
  if (::tcgetattr(STDIN_FILENO, &saved_->settings) != 0) {
    throw tUsageError("cannot turn off echo on the terminal");
  }
  termios quiet = saved_->settings;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // TCSAFLUSH drops what was typed before this point; the prompt comes only after it, so
  // that nothing typed in answer to the prompt is dropped.
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
    throw tUsageError("cannot turn off echo on the terminal");
  }
}

// What was typed after the key is dropped with the echo's return.
tHiddenTerminal::~tHiddenTerminal() { ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->settings); }

void tHiddenTerminal::prompt(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

tTypedLine tHiddenTerminal::readLine(char* buffer, size_t capacity) {
  tTypedLine line;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0) throw tToolError("the key prompt was interrupted");  // Ctrl-C among others
    if (got == 0 || c == '\n') return line;
    if (line.length == capacity) {
      line.tooLong = true;
      return line;
    }
    buffer[line.length++] = c;
  }
}

}  // namespace kqvexilbdu::tool
