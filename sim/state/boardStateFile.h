// The state folder of one simulated board, so that every program that opens it sees the
// same board.
//
// Board N lives in the folder board<N> of the state directory, which holds three files:
//   board.txt     the small state (sim/state/boardStateText.h), with its checksum;
//   sdram.memory  the SDRAM and flash.memory the flash, each a memory file
//                 (tSparseMemory.h) that the board maps shared, so that a write is in the
//                 file when the request returns;
//   board.shared  the live small state and the board's lock, mapped shared by every
//                 process that uses the board (sim/state/tSharedRecord.h); board.txt follows
//                 each change of it, so that the state stays readable and checked.
// Everything is reached through the folders' handles (base/files/tStateFolder.h), never
// through a link. A board is made whole in the folder board<N>.new and renamed into place,
// so a program stopped at any moment leaves no board or a whole one; the next run removes
// what an interrupted creation left there (only the files a board has: a folder that holds
// anything else is refused). A folder board<N> with a board's files but no board.txt is a
// damaged state and is refused as it stands.
//
// A directory of the earlier format (board.txt of format 1 beside sdram.pages and
// flash.pages, pageFile.h) is converted when it is loaded: the memory files are made from
// the page files, board.txt is rewritten, and the page files are removed last.
#pragma once

#include <string>

#include "base/files/tStateFolder.h"
#include "sim/hardware/tBoardState.h"
#include "sim/memory/tSparseMemory.h"
#include "sim/state/tSharedRecord.h"

namespace kqvexilbdu::emu {

// "board3" for board 3.
std::string boardFolderName(unsigned boardNumber);

// True when `directory` holds the folder `boardName` with its board.txt.
bool hasSavedBoardState(const tStateFolder& directory, const std::string& boardName);
// True when the board there has its shared record too: using it makes nothing.
bool hasSharedBoardState(const tStateFolder& directory, const std::string& boardName);
// True when the board's shared record was made in another boot of the system: its lock is
// made anew as it is loaded, which needs the directory's lock.
bool hasRecordOfAnotherBoot(const tStateFolder& directory, const std::string& boardName);

// Loads the board kept in `boardName` into `state` and the two memories, which stay in
// their files from then on, maps its shared record into `record` (made from board.txt
// when missing; a record of this process alone where none can be made and the folder may
// only be read) and opens its folder into `boardFolder`. The record's state wins over
// board.txt's: it is the live one. A state that cannot
// be read (a missing, damaged or foreign file, a link) is refused with the reason in
// `error` and left as it is; the board is then unchanged. A missing memory file is made
// blank.
bool loadBoardState(const tStateFolder& directory, const std::string& boardName, tBoardState& state,
                    tSparseMemory& sdram, tSparseMemory& flash, tSharedRecord& record,
                    tStateFolder& boardFolder, std::string* error);

// Makes the folder `boardName` hold the board (its memories' present contents, which stay
// in their files from then on, and its state) and opens it into `boardFolder`.
bool createBoardState(const tStateFolder& directory, const std::string& boardName,
                      const tBoardState& state, tSparseMemory& sdram, tSparseMemory& flash,
                      tSharedRecord& record, tStateFolder& boardFolder, std::string* error);

// The shared record's view of a state, and the tag of its layout.
std::span<const uint8_t> recordBytes(const tBoardState& state);
std::span<uint8_t> recordBytes(tBoardState& state);

// Writes board.txt anew; the memories are in their files already.
bool saveBoardState(const tStateFolder& boardFolder, const tBoardState& state, std::string* error);

}  // namespace kqvexilbdu::emu
