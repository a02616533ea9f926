// Bulk data from and to files: a path, or "-" for stdin and stdout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/platform/fileAccess.h"

namespace kqvexilbdu::tool {

// The data a command sends. A regular file's size is checked before anything is read and
// the file is mapped; anything else (a pipe, a character device, a file of /proc that says
// it is empty) is read as a stream, a chunk at a time, its length known only at its end.
// A stream's first bytes are read at once, so that an empty input is refused before the
// command reaches a board.
class tInputData {
 public:
  // Throws tUsageError when the input cannot be read, is empty, or is longer than
  // `maxLength` bytes (at once for a regular file, as soon as it shows for a pipe).
  // `limit` names what `maxLength` is ("one call", "a simulated board's SDRAM").
  tInputData(std::string_view path, uint64_t maxLength, std::string limit = "one call");

  std::optional<uint64_t> knownLength() const;
  // The next `count` bytes at most; empty at the end of the input. The bytes stay valid
  // until the next call.
  std::span<const uint8_t> next(size_t count);
  // The bytes from `offset`, as next() gave them; only for a mapped or whole input.
  std::span<const uint8_t> at(uint64_t offset, size_t count) const;
  // The whole input in memory at once (mapped, or read from a pipe), for calls that take it
  // in one piece; next() and at() then work on it.
  std::span<const uint8_t> whole();

  const std::string& displayName() const noexcept { return file_.displayName(); }

 private:
  void checkLength(uint64_t length) const;
  // Up to `buffer.size()` bytes of a stream, its first bytes first.
  size_t readStream(std::span<uint8_t> buffer);

  tInputFile file_;
  uint64_t maxLength_;
  std::string limit_;
  std::span<const uint8_t> all_;  // mapped or read whole; empty while streaming
  bool haveAll_ = false;
  uint64_t position_ = 0;
  std::vector<uint8_t> chunk_;  // a pipe's current chunk, or its whole data
  std::vector<uint8_t> first_;  // a stream's first bytes, read when it was opened
  size_t firstTaken_ = 0;       // how many of them next() or whole() has given
};

// Writes `data` to the file (or to stdout for "-"), replacing what it held. Throws
// tToolError when it cannot be written.
void writeOutputFile(std::string_view path, std::span<const uint8_t> data);

// The whole of a file (or of stdin) that is at most `maxLength` bytes, for small inputs.
std::vector<uint8_t> readInputFile(std::string_view path, uint64_t maxLength,
                                   std::string limit = "one call");

}  // namespace kqvexilbdu::tool
