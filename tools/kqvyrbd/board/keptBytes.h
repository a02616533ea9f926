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
#include "tools/kqvyrbd/board/commandContext.h"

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

// The same for a header struct whose last word is its `crc`.
template <typename tHeader>
uint32_t keptChecksumOf(tHeader header, std::span<const uint8_t> bytes) {
  header.crc = 0;
  return keptChecksum(std::span(reinterpret_cast<const uint8_t*>(&header), sizeof header), bytes);
}

// The bytes a `flash update` keeps: clearing works on whole sectors, so what the first and
// last sector hold outside the new contents is read first and written back after the
// clear. Between the two only this file holds them: it is written (and flushed to the
// disk) before anything is cleared and removed once they are back on the board, so that a
// run killed in between loses nothing. Running the same update again finds the file and
// finishes the update with the kept bytes.
//
// Its file is named after the board's RIN and the bank.

struct tKeptFlashBytes {
  uint32_t bank = 0;
  uint32_t first = 0, last = 0;  // the sectors cleared: [first, last)
  uint32_t offset = 0, end = 0;  // the new contents: [offset, end)
  std::vector<uint8_t> head;     // [first, offset)
  std::vector<uint8_t> tail;     // [end, last)
  bool sameUpdate(const tKeptFlashBytes& other) const {
    return bank == other.bank && first == other.first && last == other.last &&
           offset == other.offset && end == other.end;
  }
};

class tFlashRecovery {
 public:
  // Throws tToolError when the folder for the file cannot be had.
  tFlashRecovery(const tCommandContext& context, uint32_t rin, uint32_t bank);

  bool enabled() const noexcept { return folder_.enabled(); }
  // The file's path, for messages.
  std::string path() const { return folder_.pathOf(name_); }
  // The bytes an interrupted update kept, when there is such a file. Throws tToolError for
  // a file that is damaged or not one (it is left as it is).
  std::optional<tKeptFlashBytes> load() const;
  // Throws tToolError when the file cannot be written whole; nothing is cleared then.
  void store(const tKeptFlashBytes& kept) const;
  // Once the kept bytes are back on the board.
  void remove() const;

 private:
  tKeptFolder folder_;
  std::string name_;
};

}  // namespace kqvexilbdu::tool
