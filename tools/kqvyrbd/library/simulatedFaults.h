// The tool's door to the scripted faults of simulated boards (sim/faults/): the rule file
// and fault record of a state directory, which the sim commands change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/faults/faultFile.h"

namespace kqvexilbdu::tool {

// The faults of the state directory `directory` (made when missing); throws tToolError
// with the reason when they cannot be had.
emu::tFaultControl openSimulatedFaults(const std::string& directory);

// Throws tToolError, naming the boards there, when the directory of `control` holds boards
// but none with `rin` (or with `serialNumber`): a rule or an unplug for a board that is not
// there would never be met, and a mistyped number would go unnoticed. Returns false when
// the directory holds no boards yet (a rule may be set up before the application makes
// them), true when the board is there.
bool requireKeptBoard(const emu::tFaultControl& control, std::optional<uint32_t> rin,
                      std::optional<uint64_t> serialNumber);

// The note for a change made while the directory holds no boards yet.
std::string noBoardsYetNote(const emu::tFaultControl& control);

// The state directory the environment names (KQVYRBD_SIM_DIR), empty when none.
std::string environmentStateDirectory();

}  // namespace kqvexilbdu::tool
