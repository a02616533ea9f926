// What one sweep reads of one board: every sensor channel through the library's functions,
// and on a simulated board its health and identity registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

struct tSeriesSample {
  eQuantity quantity;
  uint32_t channel;
  tSample sample;
};

struct tBoardReadings {
  uint32_t rin = 0;
  bool present = true;  // false once a call answered that the board is not there
  std::vector<tSeriesSample> samples;
  std::vector<tRegisterReading> identity;
  std::vector<int32_t> failures;  // the status of every failed call, in order
};

// Reads board `rin` at `unixMs`. A board that is not there answers its first call so; the
// sweep then stops with that one failed reading instead of asking again for each channel.
tBoardReadings readBoard(uint32_t rin, int64_t unixMs, bool readRegisters);

}  // namespace kqvexilbdu::tool::watch
