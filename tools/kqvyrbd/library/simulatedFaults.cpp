#include "tools/kqvyrbd/library/simulatedFaults.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "base/text/environmentText.h"
#include "base/text/shownText.h"
#include "sim/environment/simulationSetting.h"
#include "sim/state/boardStateFile.h"
#include "sim/state/boardStateText.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

emu::tFaultControl openSimulatedFaults(const std::string& directory) {
  emu::tFaultControl control;
  std::string error;
  if (!control.open(directory, error)) throw tToolError(error);
  return control;
}

namespace {

// The identities of the boards kept in `directory`, as their board.txt gives them.
std::vector<emu::tBoardIdentity> keptBoards(const emu::tStateFolder& directory) {
  std::vector<emu::tBoardIdentity> boards;
  for (unsigned number = 1; number <= emu::kMaxSimulatedBoards; ++number) {
    const std::string name = emu::boardFolderName(number);
    if (!emu::hasSavedBoardState(directory, name)) continue;
    emu::tStateFolder folder;
    emu::tBoardState state;
    emu::eStateFormat format;
    std::string error;
    if (directory.openFolder(name, folder, error) &&
        emu::readStateText(folder, state, format, error)) {
      boards.push_back(state.identity);
    }
  }
  return boards;
}

std::string serialText(uint64_t serialNumber) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIX64, serialNumber);
  return text;
}

std::string listedBoards(const std::vector<emu::tBoardIdentity>& boards) {
  std::string listed;
  for (const auto& board : boards) {
    listed += listed.empty() ? ", whose boards are " : ", ";
    listed +=
        "RIN " + std::to_string(board.rin) + " (serial " + serialText(board.serialNumber) + ")";
  }
  return listed.empty() ? ", which holds no boards yet: make them"
                        : listed + ": pick one of those, or make more";
}

}  // namespace

bool requireKeptBoard(const emu::tFaultControl& control, std::optional<uint32_t> rin,
                      std::optional<uint64_t> serialNumber) {
  const auto boards = keptBoards(control.directory());
  if (boards.empty()) return false;
  for (const auto& board : boards) {
    if ((rin && board.rin == *rin) || (serialNumber && board.serialNumber == *serialNumber)) {
      return true;
    }
  }
  char serial[32];
  std::snprintf(serial, sizeof serial, "0x%016" PRIX64, serialNumber.value_or(0));
  const std::string wanted =
      rin ? "RIN " + std::to_string(*rin) : "serial number " + std::string(serial);
  const std::string path = emu::shownPath(control.directory().path());
  throw tToolError("no board with " + wanted + " in " + path + listedBoards(boards) +
                   " first, e.g. kqvyrbd --simulate " + std::to_string(rin.value_or(2)) +
                   " --sim-dir " + path + " list");
}

std::string noBoardsYetNote(const emu::tFaultControl& control) {
  return emu::shownPath(control.directory().path()) +
         " holds no boards yet: the change waits for the program that makes them";
}

std::string environmentStateDirectory() {
  const auto variable = emu::environmentText(emu::kSimDirectoryVariable);
  return variable.wellFormed ? variable.text : std::string();
}

}  // namespace kqvexilbdu::tool
