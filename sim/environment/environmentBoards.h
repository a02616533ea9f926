// The simulated boards that the environment asks for (sim/environment/simulationSetting.h), made by
// the emulated platform's device provider at the platform's first use, so that an
// unchanged application, the tool and the tests all get their boards the same way.
//
// They live until the process ends; with a state directory its lock is held as long and
// the state is saved when the process exits. A malformed setting gives no board and one
// message on stderr, "kqVyrBDu: KQVYRBD_SIMULATE="abc": not a number of boards from 1
// to 64; no simulated boards", unless the program reports it itself. A state that cannot
// be read is refused and left as it is.
#pragma once

#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulationSetting.h"

namespace kqvexilbdu::emu {

// Makes the boards the environment asks for the platform's device provider;
// `boardsWithoutVariables` is how many a process has when neither variable is set.
void provideBoardsFromEnvironment(unsigned boardsWithoutVariables);

// A program that reports the problem itself (the tool) calls this before the platform's
// first use; the message is then not printed.
void reportSimulationProblemsMyself();

// Both run the platform's provider first when it has not run yet (emu::provideDevices).
// The boards, or null when there are none.
tSimulatedSystem* environmentBoards();
// Why there are none although the environment asked for some; null otherwise.
const tSimulationProblem* environmentProblem();

// Replaces the process's boards, whatever the environment asked for and even after the
// platform's first use, with `count` boards kept in `directory` (made there with
// `keyDigest` when missing; 0 boards: none at all). The former boards are saved and let
// go first; no request may be in progress meanwhile. False with the reason (and no boards).
bool useBoardsIn(const std::string& directory, unsigned count, uint32_t keyDigest,
                 std::string& error);
// Replaces the process's boards with those the environment asks for now, made as at the
// platform's first use; the problem when it gives none although it asks for some.
const tSimulationProblem* useEnvironmentBoards();

}  // namespace kqvexilbdu::emu
