#include "tools/kqvyrbd/simulatedBoards.h"

#include <cstdlib>

#include "sim/environmentBoards.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

void setVariable(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}

// The command line's choice of boards, written into the variables that the platform reads.
void applyOptions(const tArguments& arguments) {
  const bool hasCount = arguments.has("--simulate");
  const bool hasDirectory = arguments.has("--sim-dir");
  if (hasCount || hasDirectory) {
    std::string count;
    if (hasCount) {
      const uint64_t boards = arguments.number("--simulate", UINT64_MAX);
      if (boards == 0 || boards > emu::kMaxSimulatedBoards) {
        throw outOfRange("--simulate", *arguments.text("--simulate"), 1, emu::kMaxSimulatedBoards);
      }
      count = std::to_string(boards);
    }
    const std::string directory(arguments.text("--sim-dir").value_or(""));
    if (hasDirectory && directory.empty()) throw tUsageError("--sim-dir needs a directory name");
    setVariable(emu::kSimulateVariable, count);
    setVariable(emu::kSimDirectoryVariable, directory);
  } else if (!isSet(emu::kSimulateVariable) && !isSet(emu::kSimDirectoryVariable)) {
    setVariable(emu::kSimulateVariable, std::to_string(kDefaultBoardCount));
  }
}

}  // namespace

tSimulatedBoards::tSimulatedBoards(const tArguments& arguments) {
  applyOptions(arguments);
  emu::reportSimulationProblemsMyself();
  system_ = emu::environmentBoards();
  if (const emu::tSimulationProblem* problem = emu::environmentProblem()) {
    const bool directory = problem->variable == emu::kSimDirectoryVariable;
    throw tToolError("cannot set up the simulated boards " +
                     (directory ? "in '" + problem->value + "'"
                                : "of " + problem->variable + "=\"" + problem->value + "\"") +
                     ": " + problem->reason);
  }
  if (system_ == nullptr) throw tToolError("there are no simulated boards");
}

void tSimulatedBoards::leaveOutEnvironmentBoards() {
  ::unsetenv(emu::kSimulateVariable);
  ::unsetenv(emu::kSimDirectoryVariable);
}

std::vector<tBoardEntry> tSimulatedBoards::boards() const {
  std::vector<tBoardEntry> entries;
  for (size_t index = 0; index < system_->boardCount(); ++index) {
    auto& board = system_->board(index);
    const auto identity = board.identity();
    entries.push_back(
        {static_cast<unsigned>(index + 1), identity.rin, identity.serialNumber, board.isPresent()});
  }
  return entries;
}

std::string tSimulatedBoards::description() const {
  const size_t count = system_->boardCount();
  std::string text = std::to_string(count) + " simulated board" + (count == 1 ? "" : "s");
  const std::string& directory = system_->stateDirectory();
  return directory.empty() ? text + " in memory" : text + " in '" + directory + "'";
}

void tSimulatedBoards::save() {
  std::string error;
  if (!system_->save(&error)) {
    throw tToolError("cannot save the simulated boards in '" + system_->stateDirectory() +
                     "': " + error);
  }
}

}  // namespace kqvexilbdu::tool
