// The scratch area of `validate` while its patterns are on the board: the bytes it held go to
// a kept file (board/keptFile.h) named after the board's RIN before the first pattern is
// written, and the file goes once they are back. A run killed in between (SIGKILL, a power
// cut) leaves the file: the next `validate` of that board, or a command that uses SDRAM
// where the area lies, puts the bytes back first and says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/keptBytes.h"

namespace kqvexilbdu::tool {

struct tKeptArea {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

class tKeptAreaFile {
 public:
  tKeptAreaFile(const tKeptFolder& folder, uint32_t rin);

  bool enabled() const noexcept { return folder_.enabled(); }
  std::string path() const { return folder_.pathOf(name_); }
  // The area an interrupted run kept, when there is such a file. Throws tToolError for a
  // file that is damaged or not one (it is left as it is, with what to do).
  std::optional<tKeptArea> load() const;
  // Throws tToolError when the file cannot be written whole; nothing may be written then.
  void store(uint32_t address, std::span<const uint8_t> bytes) const;
  void remove() const { folder_.remove(name_); }

 private:
  const tKeptFolder& folder_;
  uint32_t rin_;
  std::string name_;
};

// "16.0 MiB at 0x08000000".
std::string describe(const tKeptArea& kept);

// Puts `kept` back on board `rin` with `key` and reads it back to compare; the failure when
// it could not. Not stopped by Ctrl-C.
std::optional<std::string> putBackArea(uint32_t rin, const char* key, const tKeptArea& kept);

// Before a command uses board `rin`'s SDRAM at [address, address + length): when an
// interrupted `validate` kept an area that meets the range, puts it back with `key`
// (nothing without one: refused, naming what to do), removes the file and says so in a
// note. Throws tToolError when the bytes could not be put back; the file stays then.
void putBackKeptAreaFirst(tCommandContext& context, uint32_t rin, const char* key, uint64_t address,
                          uint64_t length);

}  // namespace kqvexilbdu::tool
