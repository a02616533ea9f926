#include "tools/kqvyrbd/library/simulationOptions.h"

#include "base/text/environmentText.h"
#include "tools/kqvyrbd/library/simulatedBoards.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

bool isSet(const char* name) { return !emu::environmentText(name).text.empty(); }

}  // namespace

void applySimulationOptions(const tArguments& arguments) {
  const bool hasCount = arguments.has(opt::kSimulate);
  const bool hasDirectory = arguments.has(opt::kSimDir);
  if (hasCount || hasDirectory) {
    std::string count;
    if (hasCount) {
      count = std::to_string(arguments.numberIn(opt::kSimulate, 1, emu::kMaxSimulatedBoards));
    }
    const std::string directory(arguments.text(opt::kSimDir).value_or(""));
    setEnvironmentVariable(emu::kSimulateVariable, count);
    setEnvironmentVariable(emu::kSimDirectoryVariable, directory);
  } else if (!isSet(emu::kSimulateVariable) && !isSet(emu::kSimDirectoryVariable)) {
    setEnvironmentVariable(emu::kSimulateVariable, std::to_string(kDefaultBoardCount));
  }
}

std::string namedStateDirectory(const tArguments& arguments) {
  if (arguments.has(opt::kSimulate) || arguments.has(opt::kSimDir)) {
    return std::string(arguments.text(opt::kSimDir).value_or(""));
  }
  return emu::environmentText(emu::kSimDirectoryVariable).text;
}

bool simulationRequested(const tArguments& arguments) {
  return arguments.has(opt::kSimulate) || arguments.has(opt::kSimDir) ||
         isSet(emu::kSimulateVariable) || isSet(emu::kSimDirectoryVariable);
}

void clearSimulationVariables() {
  setEnvironmentVariable(emu::kSimulateVariable, "");
  setEnvironmentVariable(emu::kSimDirectoryVariable, "");
}

std::string simulationProblemMessage(const emu::tSimulationProblem& problem) {
  const bool directory = problem.variable == emu::kSimDirectoryVariable;
  return "cannot set up the simulated boards " +
         (directory ? "in '" + problem.value + "'"
                    : "of " + problem.variable + "=\"" + problem.value + "\"") +
         ": " + problem.reason;
}

std::string simulatedBoardsText(size_t count, const std::string& directory) {
  std::string text = std::to_string(count) + " simulated board" + (count == 1 ? "" : "s");
  return directory.empty() ? text + " in memory" : text + " in '" + directory + "'";
}

}  // namespace kqvexilbdu::tool
