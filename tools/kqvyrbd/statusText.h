// What a status code means, for people and scripts: the library's own codes from its status
// table, the simulated board's driver codes from the board's table, anything else as a
// driver status that the tool cannot name.
#pragma once

#include <cstdint>

namespace kqvexilbdu::tool {

enum class eStatusSource {
  kLibrary,  // raised by the library (status/statusCodes.h)
  kBoard,    // the simulated board's driver (sim/driverStatus.h)
  kUnknown,  // some other driver status
};

struct tStatusText {
  int32_t code;
  const char* name;     // "kVyrStatusBoardNotFound", "success", "driver status"
  const char* meaning;  // one line
  eStatusSource source;
};

tStatusText describeStatus(int32_t code) noexcept;

// "success", "warning" or "error".
const char* severityOf(int32_t code) noexcept;
const char* sourceName(eStatusSource source) noexcept;  // "library", "board", "driver"

// The merge rule of the library's status record, for the worst status of an invocation:
// an error replaces success and warnings, a warning replaces only success, the first of
// each kind stays.
constexpr int32_t mergeStatus(int32_t current, int32_t next) {
  if ((current == 0 && next != 0) || (current > 0 && next < 0)) return next;
  return current;
}

}  // namespace kqvexilbdu::tool
