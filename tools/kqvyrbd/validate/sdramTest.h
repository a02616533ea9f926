// The SDRAM pattern test of one board: each pattern written over an area in chunks of a
// few MiB and read back, every call timed for the bandwidth; and the saving and putting
// back of what the area held, so that the test changes nothing a user stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kqvyrbd/validate/check.h"
#include "tools/kqvyrbd/validate/sdramPatterns.h"

namespace kqvexilbdu::tool {

// Bytes moved by the calls of one direction and the time those calls took.
struct tThroughput {
  uint64_t bytes = 0;
  std::chrono::steady_clock::duration time{};
  double perSecond() const noexcept;
};

class tSdramTest {
 public:
  tSdramTest(uint32_t rin, const char* key, tSdramArea area, uint64_t seed)
      : rin_(rin), key_(key), area_(area), seed_(seed) {}

  // Every pattern in turn; nothing when each one read back as written. Stops at the first
  // failure, and before the next chunk once Ctrl-C was pressed (interrupted()).
  std::optional<std::string> runPatterns();
  bool interrupted() const noexcept { return interrupted_; }
  // Whether a pattern's write was taken: until one is, the area holds what it held.
  bool wroteAny() const noexcept { return wroteAny_; }
  // The patterns that ran to their end.
  const std::vector<ePattern>& patternsDone() const noexcept { return done_; }

  // The area's bytes into `saved` (its length); the failure when a call failed.
  std::optional<std::string> save(std::span<uint8_t> saved);
  // Writes `saved` back over the area and reads it back to compare. Not stopped by Ctrl-C:
  // the area must not be left holding a pattern.
  std::optional<std::string> restore(std::span<const uint8_t> saved);

  // The best rate of the patterns that ran to their end, in bytes per second, as memory
  // benchmarks give it: the first pass over an area also pays for the first touch of its
  // pages (a simulated board's storage, the mapping of a state directory), which later
  // passes do not; 0 when no pattern ran to its end.
  double bestReadRate() const noexcept { return bestRead_; }
  double bestWriteRate() const noexcept { return bestWrite_; }

 private:
  // One call each; a call that succeeds counts towards `timing` when given. Only the
  // patterns' calls are timed: saving reads into memory the tool has not touched yet, whose
  // first use would be counted as the board's time.
  int32_t write(uint64_t offset, std::span<const uint8_t> bytes, tThroughput* timing);
  int32_t read(uint64_t offset, std::span<uint8_t> bytes, tThroughput* timing);
  // "0x08400000": the SDRAM address `offset` bytes into the area.
  std::string place(uint64_t offset) const;
  std::optional<std::string> writePattern(ePattern pattern, std::span<uint8_t> chunk);
  std::optional<std::string> verifyPattern(ePattern pattern, std::span<uint8_t> expected,
                                           std::span<uint8_t> found);
  // Ctrl-C between two chunks of the patterns.
  bool stopHere();

  uint32_t rin_;
  const char* key_;
  tSdramArea area_;
  uint64_t seed_;
  bool interrupted_ = false;
  bool wroteAny_ = false;
  std::vector<ePattern> done_;
  tThroughput reads_, writes_;  // of the pattern that runs
  double bestRead_ = 0.0, bestWrite_ = 0.0;
};

}  // namespace kqvexilbdu::tool
