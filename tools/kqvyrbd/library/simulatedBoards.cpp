#include "tools/kqvyrbd/library/simulatedBoards.h"

#include "sim/environment/environmentBoards.h"
#include "tools/kqvyrbd/library/simulationOptions.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

tSimulatedBoards::tSimulatedBoards(const tArguments& arguments) {
  applySimulationOptions(arguments);
  emu::reportSimulationProblemsMyself();
  system_ = emu::environmentBoards();
  if (const emu::tSimulationProblem* problem = emu::environmentProblem()) {
    throw tToolError(simulationProblemMessage(*problem));
  }
  if (system_ == nullptr) throw tToolError("there are no simulated boards");
}

void tSimulatedBoards::leaveOutEnvironmentBoards() { clearSimulationVariables(); }

size_t tSimulatedBoards::boardCount() const { return system_->boardCount(); }

std::string tSimulatedBoards::description() const {
  return simulatedBoardsText(system_->boardCount(), system_->stateDirectory());
}

std::string tSimulatedBoards::stateDirectory() const { return system_->stateDirectory(); }

std::string tSimulatedBoards::storageProblem() const {
  for (size_t index = 0; index < system_->boardCount(); ++index) {
    std::string problem = system_->board(index).storageProblem();
    if (!problem.empty()) return problem;
  }
  return {};
}

void tSimulatedBoards::save() {
  std::string error;
  if (!system_->save(&error)) {
    throw tToolError("cannot save the simulated boards in '" + system_->stateDirectory() +
                     "': " + error);
  }
}

}  // namespace kqvexilbdu::tool
