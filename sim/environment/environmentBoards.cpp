#include "sim/environment/environmentBoards.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "base/text/environmentText.h"
#include "base/text/shownText.h"
#include "sim/environment/simulatedKey.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu {

namespace {

// What the provider made. The system holds the state directory's lock while it lives.
struct tEnvironmentSimulation {
  std::unique_ptr<tSimulatedSystem> system;
  std::optional<tSimulationProblem> problem;
};

std::atomic<unsigned> boardsWithoutSetting{0};
std::atomic<bool> printProblems{true};

tEnvironmentSimulation& simulation() {
  static tEnvironmentSimulation instance;
  return instance;
}

void printProblem(const tSimulationProblem& problem) {
  // The value and the reason carry outside text (the variable, a path, a file's line):
  // the message stays one harmless line. The value is a path as typed; the reason's own
  // outside text was shown where it was made, and is not escaped twice.
  std::fprintf(stderr, "kqVyrBDu: %s=\"%s\": %s; no simulated boards\n", problem.variable.c_str(),
               shownPath(problem.value).c_str(),
               shownMessage(problem.reason, 4 * kShownTextLimit).c_str());
}

std::optional<tSimulationProblem> makeBoards(tEnvironmentSimulation& state) {
  const tEnvironmentText count = environmentText(kSimulateVariable);
  const tEnvironmentText directory = environmentText(kSimDirectoryVariable);
  // A folder whose name is no Unicode cannot be named to the file functions as it is.
  for (const auto& [variable, value] :
       {std::pair{kSimulateVariable, &count}, std::pair{kSimDirectoryVariable, &directory}}) {
    if (!value->wellFormed) {
      return tSimulationProblem{variable, value->text, "not valid Unicode (a lone surrogate)"};
    }
  }
  auto resolved =
      resolveSimulationSetting(count.value(), directory.value(), boardsWithoutSetting.load());
  if (resolved.problem) return resolved.problem;
  const tSimulationSetting& setting = *resolved.setting;
  if (setting.boardCount == 0) return std::nullopt;
  try {
    state.system = std::make_unique<tSimulatedSystem>(setting.boardCount, setting.directory,
                                                      simulatedBoardKeyDigest());
  } catch (const std::exception& failure) {
    if (setting.directory.empty()) {
      return tSimulationProblem{kSimulateVariable, std::to_string(setting.boardCount),
                                failure.what()};
    }
    return tSimulationProblem{kSimDirectoryVariable, setting.directory, failure.what()};
  }
  return std::nullopt;
}

void provide() {
  tEnvironmentSimulation& state = simulation();
  try {
    state.problem = makeBoards(state);
  } catch (const std::exception& failure) {
    state.problem = tSimulationProblem{kSimulateVariable, "", failure.what()};  // out of memory
  }
  if (state.problem && printProblems.load()) printProblem(*state.problem);
}

}  // namespace

void provideBoardsFromEnvironment(unsigned boardsWithoutVariables) {
  boardsWithoutSetting.store(boardsWithoutVariables);
  setDeviceProvider(provide);
}

void reportSimulationProblemsMyself() { printProblems.store(false); }

tSimulatedSystem* environmentBoards() {
  provideDevices();
  return simulation().system.get();
}

bool useBoardsIn(const std::string& directory, unsigned count, uint32_t keyDigest,
                 std::string& error) {
  provideDevices();  // the environment's provider has had its turn and never comes again
  tEnvironmentSimulation& state = simulation();
  state.system.reset();
  state.problem.reset();
  if (count == 0) return true;
  try {
    state.system = std::make_unique<tSimulatedSystem>(count, directory, keyDigest);
  } catch (const std::exception& failure) {
    error = failure.what();
    state.problem = tSimulationProblem{kSimDirectoryVariable, directory, error};
    return false;
  }
  return true;
}

const tSimulationProblem* useEnvironmentBoards() {
  provideDevices();
  tEnvironmentSimulation& state = simulation();
  state.system.reset();
  state.problem.reset();
  provide();
  return state.problem ? &*state.problem : nullptr;
}

const tSimulationProblem* environmentProblem() {
  provideDevices();
  const auto& problem = simulation().problem;
  return problem ? &*problem : nullptr;
}

}  // namespace kqvexilbdu::emu
