// The exit codes of kqvyrbd, as scripts see them. README.md lists them too.
#pragma once

#include <cstdint>

namespace kqvexilbdu::tool {

enum eExitCode : int {
  kExitSuccess = 0,  // every operation answered 0
  kExitWarning = 1,  // every operation completed, at least one with a warning (positive) status
  kExitError = 2,    // an operation failed (negative status), or the tool could not do its work
  kExitUsage = 3,    // bad command line: unknown command or option, missing or bad value,
                     // unreadable input file, no key source for a write
};

// What each exit code means, for the help, the man page and the README's table.
struct tExitCodeMeaning {
  int code;
  const char* meaning;
};
inline constexpr tExitCodeMeaning kExitCodeMeanings[] = {
    {kExitSuccess, "success: every call answered 0"},
    {kExitWarning,
     "warning: everything was done, at least one call answered a warning (a "
     "positive status)"},
    {kExitError,
     "error: a call answered an error (a negative status), or the tool could not "
     "do its own part (write an output file, load or lock a state directory)"},
    {kExitUsage,
     "bad usage: unknown command or option, missing, bad or contradicting values, "
     "an unreadable or empty input or key, no key source for a write, several "
     "boards and none named; refused before anything is sent, but for an input "
     "from a pipe that turns out too long"},
};

// The exit code for the worst status of an invocation (negative, positive or 0).
constexpr int exitCodeForStatus(int32_t status) {
  return status < 0 ? kExitError : status > 0 ? kExitWarning : kExitSuccess;
}

}  // namespace kqvexilbdu::tool
