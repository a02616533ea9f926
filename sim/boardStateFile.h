// The state directory of one simulated board, so that every program that opens it sees
// the same board.
//
// A board's directory holds three files:
//   board.txt     the small state as "name value" lines (tBoardState): identity, key
//                 digest, clock, threshold, versions, counters, scratch registers;
//   sdram.memory  the SDRAM and flash.memory the flash, each a memory file
//                 (tSparseMemory.h) that the board maps shared, so that a write is in the
//                 file when the request returns.
// board.txt is written whole under a temporary name and renamed over the old one, so a
// program stopped at any moment leaves the former state or the new one, never a mix.
// The key itself is never stored, only its digest. Byte streams and held requests are not
// part of the state.
//
// A directory of the earlier format (board.txt of format 1 beside sdram.pages and
// flash.pages, pageFile.h) is converted when it is loaded: the memory files are made from
// the page files, board.txt is rewritten, and the page files are removed last.
#pragma once

#include <string>

#include "sim/tBoardState.h"
#include "sim/tSparseMemory.h"

namespace kqvexilbdu::emu {

bool hasSavedBoardState(const std::string& directory);

// Loads the board kept in `directory` into `state` and the two memories, which stay in
// their files from then on. A state that cannot be read (a missing, damaged or foreign
// file) is refused with the reason in `error` and left as it is; the board is then
// unchanged. A missing memory file is made blank.
bool loadBoardState(const std::string& directory, tBoardState& state, tSparseMemory& sdram,
                    tSparseMemory& flash, std::string* error);

// Makes `directory` hold the board: memory files with the memories' present contents,
// which stay in them from then on, then board.txt. A directory that already holds a
// board's memory or page files without its board.txt is a damaged state: it is refused and
// left as it is.
bool createBoardState(const std::string& directory, const tBoardState& state, tSparseMemory& sdram,
                      tSparseMemory& flash, std::string* error);

// Writes board.txt anew; the memories are in their files already.
bool saveBoardState(const std::string& directory, const tBoardState& state, std::string* error);

}  // namespace kqvexilbdu::emu
