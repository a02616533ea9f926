// The bytes a `flash update` keeps: clearing works on whole sectors, so what the first and
// last sector hold outside the new contents is read first and written back after the
// clear. Between the two only this file holds them: it is written (and flushed to the
// disk) before anything is cleared and removed once they are back on the board, so that a
// run killed in between loses nothing. Running the same update again finds the file and
// finishes the update with the kept bytes.
//
// The file lives in the simulated boards' state directory, or, for the machine's boards,
// in the user's cache folder ($XDG_CACHE_HOME/kqvyrbd or ~/.cache/kqvyrbd; on Windows
// %LOCALAPPDATA%\kqvyrbd), named after the board's RIN and the bank. Boards in memory keep
// no file: a run that ends takes them along.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files/tStateFolder.h"
#include "tools/kqvyrbd/board/commandContext.h"

namespace kqvexilbdu::tool {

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

  bool enabled() const noexcept { return folder_.isOpen(); }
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
  emu::tStateFolder folder_;
  std::string name_;
};

}  // namespace kqvexilbdu::tool
