// The key of the simulated boards that programs make.
//
// A board knows only the digest of its key. Programs that make simulated boards (the
// command-line tool, the demo) take the key from the environment variable
// KQVYRBD_SIM_KEY (UTF-8, environmentText.h), or, when that is unset or empty, from
// kDefaultSimulatedKey; callers of the board then give the same key to the library's write
// functions. A board loaded from a state directory keeps the digest it was saved with.
#pragma once

#include <cstdint>
#include <string>

namespace kqvexilbdu::emu {

inline constexpr const char* kSimulatedKeyVariable = "KQVYRBD_SIM_KEY";
inline constexpr const char* kDefaultSimulatedKey = "kqvyrbd-simulated-board";

// The key in effect: the environment's, else the default.
std::string simulatedBoardKey();
// Its digest, as the library computes it.
uint32_t simulatedBoardKeyDigest();

}  // namespace kqvexilbdu::emu
