#include "tools/kqvyrbd/statusText.h"

#include "sim/driverStatus.h"
#include "status/statusCodes.h"

namespace kqvexilbdu::tool {

tStatusText describeStatus(int32_t code) noexcept {
  if (const auto* library = findStatusCode(code)) {
    return {code, library->name, library->meaning, eStatusSource::kLibrary};
  }
  if (const auto* board = emu::findDriverStatus(code)) {
    return {code, board->name, board->meaning, eStatusSource::kBoard};
  }
  return {code, "driver status",
          code < 0 ? "an error reported by the board's driver"
                   : "a warning reported by the board's driver",
          eStatusSource::kUnknown};
}

const char* severityOf(int32_t code) noexcept {
  return code < 0 ? "error" : code > 0 ? "warning" : "success";
}

const char* sourceName(eStatusSource source) noexcept {
  switch (source) {
    case eStatusSource::kLibrary:
      return "library";
    case eStatusSource::kBoard:
      return "board";
    case eStatusSource::kUnknown:
      break;
  }
  return "driver";
}

}  // namespace kqvexilbdu::tool
