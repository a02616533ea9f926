// The small state of one simulated board: identity, key digest, clock and the values the
// requests change. Plain data, saved and loaded as it stands; the big memories are kept
// apart (tSparseMemory).
#pragma once

#include <array>
#include <cstdint>

#include "sim/hardware/boardMap.h"

namespace kqvexilbdu::emu {

struct tBoardIdentity {
  uint32_t rin = 0;
  uint64_t serialNumber = 0;
  bool operator==(const tBoardIdentity&) const = default;
};

struct tBoardState {
  tBoardIdentity identity;
  uint32_t keyDigest = 0;  // the digest of the board's key; the key itself is never kept
  uint64_t clock = 0;      // requests that reached the board; drives the sensor drift
  uint32_t shutdownThreshold = board::kDefaultShutdownThreshold;
  bool thermalShutdown = false;
  uint32_t cpldVersion = board::kFactoryCpldVersion;
  uint32_t imageSource = board::kImageSourceFactory;
  uint32_t imageVersion = board::kFactoryImageVersion;
  uint32_t reconfigurationCount = 0;
  std::array<uint32_t, board::kScratchCount> scratch{};
  uint32_t sensorFaults = 0;  // board::kSensorFault* bits
  bool operator==(const tBoardState&) const = default;
};

}  // namespace kqvexilbdu::emu
