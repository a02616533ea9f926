// The boards a command works on when it names none (list, sensors without --rin).
//
// The library's own layers find them (boardInterfaces.h), as the library does, when the
// tool's copy of those layers stands on the same platform as the library: the system's
// SetupAPI and driver on Windows, the one emulated platform of the process elsewhere. A
// simulation DLL on Windows carries its platform inside; its boards are known from their
// settings instead (simulatedBoardsWindows.cpp).
#pragma once

#include <vector>

#include "tools/kqvyrbd/library/boardInterfaces.h"

namespace kqvexilbdu::tool {

class tSimulatedBoards;

// `simulated` is null when the command works on the machine's boards; `listingStatus` as
// listBoardInterfaces gives it (0 for simulated boards known from their settings).
std::vector<tBoardInterface> listBoards(const tSimulatedBoards* simulated,
                                        int32_t* listingStatus = nullptr);

// The board of `boards` that answered with `rin`, or null.
inline const tBoardInterface* findListedBoard(const std::vector<tBoardInterface>& boards,
                                              uint32_t rin) {
  for (const auto& board : boards) {
    if (board.status >= 0 && board.rin == rin) return &board;
  }
  return nullptr;
}

}  // namespace kqvexilbdu::tool
