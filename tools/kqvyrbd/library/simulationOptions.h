// The tool's --simulate and --sim-dir are the settings that every application of the
// library has: the variables KQVYRBD_SIMULATE and KQVYRBD_SIM_DIR
// (sim/environment/simulationSetting.h), which the library's platform (or the simulation DLL) reads
// at its first use. These helpers are shared by the two ways the tool gets its simulated boards
// (simulatedBoards.cpp in the process, simulatedBoardsWindows.cpp through the simulation DLL).
#pragma once

#include <string>

#include "sim/environment/simulationSetting.h"
#include "tools/kqvyrbd/cli/arguments.h"

namespace kqvexilbdu::tool {

// Writes the command line's choice into the variables: either option replaces both; without
// options the variables stay as they are, and with neither set there are two boards. Throws
// tUsageError for a bad --simulate or an empty --sim-dir.
void applySimulationOptions(const tArguments& arguments);

// True when the command line or the environment asks for simulated boards.
bool simulationRequested(const tArguments& arguments);

// The state directory that the command line or the environment names; empty for boards in
// memory or none.
std::string namedStateDirectory(const tArguments& arguments);

// Removes both variables, for a command that makes boards of its own.
void clearSimulationVariables();

// "cannot set up the simulated boards in 'DIR': ..." for a setting that gave no boards.
std::string simulationProblemMessage(const emu::tSimulationProblem& problem);

// "2 simulated boards in memory", "3 simulated boards in 'state'".
std::string simulatedBoardsText(size_t count, const std::string& directory);

}  // namespace kqvexilbdu::tool
