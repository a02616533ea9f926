// The page file of a memory in a state directory of format 1, read to convert it.
//
// Little-endian: a 32-byte header (the 8 bytes "KQVPAGES", format 1 as u32, the page
// size as u32, the memory's size as u64, the number of pages that follow as u64), then
// for each page in use its index as u64 and its bytes.
#pragma once

#include <string>

#include "base/files/tStateFolder.h"
#include "sim/memory/tSparseMemory.h"

namespace kqvexilbdu::emu {

// Loads the page file `name` of `folder` into `memory`, which must be blank and of the
// size the file names.
bool loadPages(const tStateFolder& folder, const std::string& name, tSparseMemory& memory,
               std::string& error);

}  // namespace kqvexilbdu::emu
