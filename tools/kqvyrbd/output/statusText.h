// What a status code means, for people and scripts: the library's own codes by the public
// status header's names, a simulated board's driver codes from that board's table, and any
// other code as a status of the board's driver, shown by its number.
#pragma once

#include <cstdint>
#include <string>

namespace kqvexilbdu::tool {

enum class eStatusSource {
  kLibrary,  // raised by the library (kqVyrBDuStatus.h)
  kBoard,    // the simulated board's driver (base/driver/driverStatus.h)
  kUnknown,  // some other driver status
};

// Which boards the codes come from. A real board's driver has codes of its own that the
// tool cannot name, even where their numbers happen to be the simulated driver's.
enum class eBoards {
  kSimulated,
  kReal,
};

struct tStatusText {
  int32_t code;
  const char* name;     // "kVyrStatusBoardNotFound", "success", "driver status"
  const char* meaning;  // one line
  eStatusSource source;
};

// The boards this run works on, by which describeStatus names codes: simulated unless the
// run chose others. On Windows one build reaches both, and the library build the tool loads
// decides (setBoardsInUse).
eBoards boardsInUse() noexcept;
void setBoardsInUse(eBoards boards) noexcept;

tStatusText describeStatus(int32_t code, eBoards boards = boardsInUse()) noexcept;

// A code as every text of the tool spells it: "0", "-410011", and a warning with its sign,
// "+420100", so that it reads as what it is beside the errors.
std::string statusCodeText(int32_t code);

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
