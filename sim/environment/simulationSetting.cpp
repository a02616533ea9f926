/*
 * Turns the two variables' values into a board count and a directory, or into one problem. A count
 * given outright wins over the number of boards saved in the directory, which wins over the
 * default; the caller's fallback counts only when neither value is set.
 */
#include "sim/environment/simulationSetting.h"

#include "sim/state/boardStateFile.h"

namespace kqvexilbdu::emu {

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::optional<unsigned> parseBoardCount(std::string_view text) {
  // Three characters keep the sum below 1000, so it cannot overflow; "007" gives 7, while "0" and
  // "65" fail the range check.
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    count = count * 10 + static_cast<unsigned>(digit - '0');
  }
  if (count == 0 || count > kMaxSimulatedBoards) return std::nullopt;
  return count;
}

unsigned savedBoardCount(const std::string& directory) {
  tStateFolder folder;
  std::string ignored;
  // A directory that cannot be opened counts as one without saved boards.
  if (!tStateFolder::open(directory, false, folder, ignored)) return 0;
  unsigned count = 0;
  // With folders 1, 2 and 4 saved, the result is 2.
  while (count < kMaxSimulatedBoards && hasSavedBoardState(folder, boardFolderName(count + 1))) {
    ++count;
  }
  return count;
}

tSettingOrProblem resolveSimulationSetting(const char* simulate, const char* directory,
                                           unsigned boardsWithoutVariables) {
  tSettingOrProblem result;
  std::optional<unsigned> count;
  if (isSet(simulate)) {
    count = parseBoardCount(simulate);
    if (!count) {
      result.problem = tSimulationProblem{
          kSimulateVariable, simulate,
          "not a number of boards from 1 to " + std::to_string(kMaxSimulatedBoards)};
      return result;
    }
  }
  tSimulationSetting setting;
  if (isSet(directory)) {
    setting.directory = directory;
    if (!count) {
      const unsigned saved = savedBoardCount(setting.directory);
      count = saved != 0 ? saved : kDefaultSimulatedBoards;
    }
  }
  setting.boardCount = count.value_or(boardsWithoutVariables);
  result.setting = std::move(setting);
  return result;
}

}  // namespace kqvexilbdu::emu
