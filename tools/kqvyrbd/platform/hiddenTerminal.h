// The terminal that a key is typed at: stdin, with its echo off for as long as the object
// lives. Each platform has a file of its own for it (hiddenTerminalPosix.cpp).
#pragma once

#include <cstddef>
#include <memory>

namespace kqvexilbdu::tool {

struct tTypedLine {
  size_t length = 0;     // the bytes kept, without the line end
  bool tooLong = false;  // more was typed than the buffer holds
};

class tHiddenTerminal {
 public:
  // Turns echo off, dropping whatever was typed before. Throws tUsageError when stdin is no
  // terminal or its echo cannot be turned off.
  tHiddenTerminal();
  ~tHiddenTerminal();  // echo as it was
  tHiddenTerminal(const tHiddenTerminal&) = delete;
  tHiddenTerminal& operator=(const tHiddenTerminal&) = delete;

  // Shows `prompt` on stderr. Call it only now that echo is off: a key typed as soon as the
  // prompt appears must be neither shown nor dropped.
  void prompt(const char* text);
  // Reads up to the end of the line (or of input) into `buffer`. Throws tToolError when the
  // read fails.
  tTypedLine readLine(char* buffer, size_t capacity);

 private:
  struct tSaved;  // the platform's terminal settings from before
  std::unique_ptr<tSaved> saved_;
};

}  // namespace kqvexilbdu::tool
