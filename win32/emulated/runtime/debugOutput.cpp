#include "win32/emulated/runtime/debugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace kqvexilbdu::emu {

#if defined(_WIN32)

// On Windows a debug-output viewer shows the texts; the emulation adds nothing.
void writeDebugOutput(const char*) {}

#else

namespace {

constexpr int kNoOutput = -1;

// The file named by the variable, opened for appending, or kNoOutput with the reason.
int openOutputFile(const char* path, std::string& problem) {
  const int file =
      ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (file < 0) {
    problem = std::strerror(errno);
    return kNoOutput;
  }
  struct stat status {};
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      status.st_uid != ::geteuid()) {
    problem = "not a file of this user's with one name";
    ::close(file);
    return kNoOutput;
  }
  return file;
}

int chosenOutput() {
  static const int output = [] {
    const char* chosen = std::getenv(kDebugOutputVariable);
    if (chosen == nullptr || *chosen == '\0') return kNoOutput;
    if (std::strcmp(chosen, "stderr") == 0) return STDERR_FILENO;
    std::string problem;
    const int file = openOutputFile(chosen, problem);
    if (file == kNoOutput) {
      std::fprintf(stderr,
                   "kqVyrBDu: %s: cannot write the debugger output there (%s): give stderr, "
                   "or the path of a file of yours with one name, in a folder that exists "
                   "(the file is made when missing)\n",
                   kDebugOutputVariable, problem.c_str());
    }
    return file;
  }();
  return output;
}

}  // namespace

void writeDebugOutput(const char* text) {
  const int output = chosenOutput();
  if (output == kNoOutput) return;
  char prefix[24];
  const int prefixLength =
      std::snprintf(prefix, sizeof prefix, "[%ld] ", static_cast<long>(::getpid()));
  const size_t length = std::strlen(text);
  const bool ended = length != 0 && text[length - 1] == '\n';
  char newline[] = "\n";
  iovec parts[] = {{prefix, static_cast<size_t>(prefixLength)},
                   {const_cast<char*>(text), length},
                   {newline, ended ? 0u : 1u}};
  // One write per text, so that the lines of several processes never mix.
  [[maybe_unused]] const ssize_t written = ::writev(output, parts, 3);
}

#endif

}  // namespace kqvexilbdu::emu
