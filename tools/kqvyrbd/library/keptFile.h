// Where a command keeps bytes while they are off the board (the sectors around a
// `flash update`, the scratch area of `validate`): a file written whole and flushed to the
// disk before the board is changed, and removed once the bytes are back, so that a run
// killed in between loses nothing and the next run can put them back.
//
// The files live in the simulated boards' state directory, or, for the machine's boards,
// in the user's cache folder ($XDG_CACHE_HOME/kqvyrbd or ~/.cache/kqvyrbd; on Windows
// %LOCALAPPDATA%\kqvyrbd). Boards in memory keep no file: a run that ends takes them along.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/files/tStateFolder.h"

namespace kqvexilbdu::tool {

class tSimulatedBoards;

class tKeptFolder {
 public:
  // For the simulated `boards`, or the machine's (null). Throws tToolError when the folder
  // cannot be had; `keeper` ("flash update") names what keeps bytes there, for that message.
  tKeptFolder(const tSimulatedBoards* boards, const char* keeper);
  // No folder: nothing is kept (as for boards in memory).
  tKeptFolder() = default;

  bool enabled() const noexcept { return folder_.isOpen(); }
  std::string pathOf(const std::string& name) const { return folder_.pathOf(name); }
  // The bytes of the file `name`, nothing when there is none. A file longer than `largest`
  // is given cut after largest + 1 bytes, for the caller to refuse. Throws tToolError when
  // it cannot be read.
  std::optional<std::vector<uint8_t>> load(const std::string& name, uint64_t largest) const;
  // Written whole under a temporary name, flushed, then renamed: the file is there whole or
  // not at all. False with `error` when it could not be.
  bool store(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const;
  void remove(const std::string& name) const;

 private:
  emu::tStateFolder folder_;
};

// A file's header and the bytes after it, with the CRC-32 that covers both (the header's
// `crc` counted as 0): for the kept files' formats.
uint32_t keptChecksum(std::span<const uint8_t> header, std::span<const uint8_t> bytes);

}  // namespace kqvexilbdu::tool
