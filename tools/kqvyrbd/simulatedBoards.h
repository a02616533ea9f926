// The boards the tool works on. This host has no board driver, so they are simulated
// boards (sim/): --simulate N holds N boards in memory for one run; --sim-dir DIR keeps
// their state in DIR so that successive runs see the same boards (N defaults to the boards
// saved there, or 2 on first use). Without either, two boards live in memory.
//
// A state directory is used by one kqvyrbd at a time: a lock file in it keeps a second
// one out instead of letting the two overwrite each other's state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/tSimulatedSystem.h"
#include "tools/kqvyrbd/arguments.h"

namespace kqvexilbdu::tool {

inline constexpr unsigned kDefaultBoardCount = 2;
inline constexpr unsigned kMaxBoardCount = 16;

struct tBoardEntry {
  unsigned number;  // 1, 2, ... in the order the system lists the boards
  uint32_t rin;
  uint64_t serialNumber;
  bool present;  // false while a board reconfigures
};

class tSimulatedBoards {
 public:
  // Throws tUsageError for a bad --simulate, tToolError when the state directory cannot be
  // made, is in use, or holds a state that cannot be read.
  explicit tSimulatedBoards(const tArguments& arguments);
  ~tSimulatedBoards();
  tSimulatedBoards(const tSimulatedBoards&) = delete;
  tSimulatedBoards& operator=(const tSimulatedBoards&) = delete;

  std::vector<tBoardEntry> boards() const;
  // "2 simulated boards in memory", "3 simulated boards in 'state'".
  std::string description() const;
  // Writes the state directory now; throws tToolError when it cannot.
  void save();

 private:
  std::string directory_;
  int lockDescriptor_ = -1;
  std::unique_ptr<emu::tSimulatedSystem> system_;
};

}  // namespace kqvexilbdu::tool
