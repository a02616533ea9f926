#include "tools/kqvyrbd/output/statusText.h"

#include <cinttypes>
#include <cstdio>

#include "base/driver/driverStatus.h"
#include "kqVyrBDuStatus.h"

namespace kqvexilbdu::tool {

namespace {

eBoards runBoards = eBoards::kSimulated;

bool findSimulatedDriverStatus(int32_t code, tStatusText& text) noexcept {
  const auto* board = emu::findDriverStatus(code);
  if (board == nullptr) return false;
  text = {code, board->name, board->meaning, eStatusSource::kBoard};
  return true;
}

}  // namespace

eBoards boardsInUse() noexcept { return runBoards; }

void setBoardsInUse(eBoards boards) noexcept { runBoards = boards; }

tStatusText describeStatus(int32_t code, eBoards boards) noexcept {
  if (const char* name = kqVyrBD_statusName(code)) {
    return {code, name, kqVyrBD_statusMeaning(code), eStatusSource::kLibrary};
  }
  tStatusText text{code, "driver status",
                   code < 0 ? "an error reported by the board's driver"
                            : "a warning reported by the board's driver",
                   eStatusSource::kUnknown};
  if (boards == eBoards::kSimulated) findSimulatedDriverStatus(code, text);
  return text;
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

std::string statusCodeText(int32_t code) {
  char text[16];
  if (code > 0) {
    std::snprintf(text, sizeof text, "%+" PRId32, code);
  } else {
    std::snprintf(text, sizeof text, "%" PRId32, code);
  }
  return text;
}

}  // namespace kqvexilbdu::tool
