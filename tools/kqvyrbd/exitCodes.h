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

// The exit code for the worst status of an invocation (negative, positive or 0).
constexpr int exitCodeForStatus(int32_t status) {
  return status < 0 ? kExitError : status > 0 ? kExitWarning : kExitSuccess;
}

}  // namespace kqvexilbdu::tool
