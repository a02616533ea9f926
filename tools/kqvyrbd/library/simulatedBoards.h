// The simulated boards the tool works on. The tool gets them as every application of the
// library does: from the variables KQVYRBD_SIMULATE and KQVYRBD_SIM_DIR, read by the
// library's platform at its first use (sim/environment/environmentBoards.h; on Windows the
// simulation DLL's, simulatedBoardsWindows.cpp). Its options only set those variables first
// (simulationOptions.h):
//   --simulate N   N boards (1 to 64) in memory, or in --sim-dir
//   --sim-dir DIR  boards whose state lives in DIR, so that successive runs (and
//                  applications given the same DIR) see the same boards; N defaults to
//                  the boards saved there, or 2 on first use
// Either option replaces both variables; without options the variables decide, and
// without those two boards live in memory.
//
// Any number of processes use a state directory at once; each request is atomic on its
// board (sim/device/tSimulatedBoard.h).
#pragma once

#include <cstdint>
#include <string>

#include "sim/device/tSimulatedSystem.h"
#include "tools/kqvyrbd/cli/arguments.h"

namespace kqvexilbdu::tool {

inline constexpr unsigned kDefaultBoardCount = 2;

class tSimulatedBoards {
 public:
  // Throws tUsageError for a bad --simulate or --sim-dir, tToolError when the boards could
  // not be made (a malformed variable, a state directory that cannot be made, is in use,
  // or holds a state that cannot be read).
  explicit tSimulatedBoards(const tArguments& arguments);

  size_t boardCount() const;
  // "2 simulated boards in memory", "3 simulated boards in 'state'".
  std::string description() const;
  // Writes the state directory now; throws tToolError when it cannot.
  void save();
  // The state directory the boards live in; empty for boards in memory.
  std::string stateDirectory() const;
  // Why the last change a board could not keep failed (the driver's storage-fault status):
  // "cannot write …: no space left on the device holding …"; empty when none failed, and
  // on Windows, where the boards live in the simulation DLL.
  std::string storageProblem() const;

  // For a command that makes boards of its own (the demo): the environment's are left out.
  static void leaveOutEnvironmentBoards();

 private:
#if defined(_WIN32)
  // The boards live in the simulation DLL; the tool keeps the setting it loaded the DLL with
  // (simulatedBoardsWindows.cpp).
  unsigned count_ = 0;
  std::string directory_;
#else
  emu::tSimulatedSystem* system_;
#endif
};

}  // namespace kqvexilbdu::tool
