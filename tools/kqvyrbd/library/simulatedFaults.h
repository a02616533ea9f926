// The tool's door to the scripted faults of simulated boards (sim/faults/): the rule file
// and fault record of a state directory, which the sim commands change.
#pragma once

#include <string>

#include "sim/faults/faultFile.h"

namespace kqvexilbdu::tool {

// The faults of the state directory `directory` (made when missing); throws tToolError
// with the reason when they cannot be had.
emu::tFaultControl openSimulatedFaults(const std::string& directory);

// The state directory the environment names (KQVYRBD_SIM_DIR), empty when none.
std::string environmentStateDirectory();

}  // namespace kqvexilbdu::tool
