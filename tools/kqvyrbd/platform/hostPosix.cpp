#include <langinfo.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "tools/kqvyrbd/platform/hostPlatform.h"

namespace kqvexilbdu::tool {

void wipeBytes(void* bytes, size_t count) noexcept { explicit_bzero(bytes, count); }

void keepKeysOutOfCrashDumps() noexcept {
  rlimit none{};
  if (::getrlimit(RLIMIT_CORE, &none) == 0) {
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &none);
  }
#if defined(__linux__)
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void setEnvironmentVariable(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}

std::FILE* openFile(std::string_view path, const char* mode) {
  return std::fopen(std::string(path).c_str(), mode);
}

// A POSIX stream passes bytes unchanged, and terminals take UTF-8 as it comes.
void prepareStandardStreams() {}

bool localeShowsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8";
}

// The writer of a pipe whose reader has closed it is told so by POLLERR.
bool standardOutputClosed() {
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

std::optional<std::string> readTypedLine(size_t limit) {
  std::string line;
  for (int character = std::getc(stdin); character != '\n'; character = std::getc(stdin)) {
    if (character == EOF) return std::nullopt;
    if (line.size() < limit) line += static_cast<char>(character);
  }
  return line;
}

bool standardErrorClearsLines() { return true; }

}  // namespace kqvexilbdu::tool
