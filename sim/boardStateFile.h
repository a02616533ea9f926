// The state directory of one simulated board, so that successive runs of a program see
// the same board.
//
// A board's directory holds three files:
//   board.txt    the small state as "name value" lines (tBoardState): identity, key
//                digest, clock, threshold, versions, counters, scratch registers;
//   sdram.pages  the SDRAM pages in use, flash.pages the flash pages in use (pageFile.h).
// The key itself is never stored, only its digest. Byte streams and held requests are
// not part of the state. Each file is written to a temporary name and renamed, so an
// interrupted save leaves the previous state whole.
#pragma once

#include <string>

#include "sim/tBoardState.h"
#include "sim/tSparseMemory.h"

namespace kqvexilbdu::emu {

bool hasSavedBoardState(const std::string& directory);

// Each returns false, with a message in `error` when given, on failure; a failed load
// changes nothing. A directory with board.txt but without a pages file loads that
// memory blank.
bool saveBoardState(const std::string& directory, const tBoardState& state,
                    const tSparseMemory& sdram, const tSparseMemory& flash, std::string* error);
bool loadBoardState(const std::string& directory, tBoardState& state, tSparseMemory& sdram,
                    tSparseMemory& flash, std::string* error);

}  // namespace kqvexilbdu::emu
