// board.txt, the small state of a board in its state folder (sim/state/boardStateFile.h).
//
// The first line names the format, then one "name value" line (decimal) for each field of
// tBoardState, then (format 3) the line "crc32 N": the CRC-32 of every byte before that
// line, so that damage is refused instead of read. A state of format 2 (no checksum) or 1
// (no sensorFaults, memories in page files) is read as it stands; it is written in format
// 3 with the next change.
#pragma once

#include <string>

#include "base/files/tStateFolder.h"
#include "sim/hardware/tBoardState.h"

namespace kqvexilbdu::emu {

inline constexpr const char* kStateFileName = "board.txt";

// The format of the state read: 1 means its memories are in page files.
enum class eStateFormat { kPageFiles = 1, kUnchecked = 2, kChecked = 3 };

// Reads `folder`'s board.txt into `state`; false with the reason in `error`, naming the file
// and shown safely.
bool readStateText(const tStateFolder& folder, tBoardState& state, eStateFormat& format,
                   std::string& error);
// Writes board.txt whole under a temporary name and renames it over the old one: a
// program stopped at any moment leaves the former state or the new one. False with the
// reason; the temporary file is gone then and the old state stands.
bool writeStateText(const tStateFolder& folder, const tBoardState& state, std::string& error);

}  // namespace kqvexilbdu::emu
