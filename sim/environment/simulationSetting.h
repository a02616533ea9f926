// What the environment asks of the simulation: how many simulated boards, and where their
// state lives.
//
//   KQVYRBD_SIMULATE=N    N boards (1 to 64), RIN 1..N
//   KQVYRBD_SIM_DIR=DIR   boards whose state lives in DIR; N is KQVYRBD_SIMULATE when set,
//                         else the number of boards saved in DIR, else 2
//
// An empty variable counts as unset. Without either, a process has the boards its build
// gives it without variables (none, or the simulation DLL's two).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kqvexilbdu::emu {

inline constexpr const char* kSimulateVariable = "KQVYRBD_SIMULATE";
inline constexpr const char* kSimDirectoryVariable = "KQVYRBD_SIM_DIR";
inline constexpr unsigned kMaxSimulatedBoards = 64;  // the emulated platform's device table
inline constexpr unsigned kDefaultSimulatedBoards = 2;

struct tSimulationSetting {
  unsigned boardCount = 0;  // 0: no boards
  std::string directory;    // empty: the boards live in memory
};

// A malformed setting: the variable, its value as given, and what is wrong with it.
struct tSimulationProblem {
  std::string variable;
  std::string value;
  std::string reason;
};

// "1" to "64" in decimal digits; nothing for any other text.
std::optional<unsigned> parseBoardCount(std::string_view text);

// Boards 1, 2, ... that have a saved state in `directory`, counted up to the first gap.
unsigned savedBoardCount(const std::string& directory);

// The setting that the two variables' values give (null: unset), or the problem. Looks at
// the state directory only to count the boards saved there.
struct tSettingOrProblem {
  std::optional<tSimulationSetting> setting;
  std::optional<tSimulationProblem> problem;
};
tSettingOrProblem resolveSimulationSetting(const char* simulate, const char* directory,
                                           unsigned boardsWithoutVariables);

}  // namespace kqvexilbdu::emu
