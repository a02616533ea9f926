// The driver's byte streams on the simulated board: a loopback per stream.
//
// A stream is named by its three parameters. What is written to a stream is read back
// from the same stream, first in first out. Each stream holds at most
// board::kStreamCapacity bytes; at most board::kStreamCount streams hold data at once
// (an empty stream takes no slot). Data moves straight between the caller's buffer and
// the stream's ring; a transfer that meets inaccessible caller memory moves nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/hardware/boardMap.h"

namespace kqvexilbdu::emu {

struct tStreamName {
  uint32_t param1;
  uint32_t param2;
  uint32_t param3;
  bool operator==(const tStreamName&) const = default;
};

class tByteStreams {
 public:
  // A write of `length` bytes from the caller's memory; with `discard` the stream first
  // drops what it holds. All or nothing: data that does not fit is refused
  // (kDriverStatusStreamFull), as is data that cannot be read from the caller's memory,
  // and the stream keeps what it held before the write.
  int32_t write(const tStreamName& name, uint64_t callerAddress, uint32_t length, bool discard);
  // Moves up to `length` bytes into the caller's memory; `bytesRead` tells how many.
  int32_t read(const tStreamName& name, uint64_t callerAddress, uint32_t length,
               uint32_t& bytesRead);
  uint32_t held(const tStreamName& name) const;
  void clear();

 private:
  struct tStream {
    tStreamName name{};
    uint32_t head = 0;  // next byte to read
    uint32_t size = 0;  // bytes held
    std::unique_ptr<uint8_t[]> ring;
  };

  tStream* find(const tStreamName& name);
  const tStream* find(const tStreamName& name) const;
  tStream* findOrOpen(const tStreamName& name);

  std::array<tStream, board::kStreamCount> streams_;
};

}  // namespace kqvexilbdu::emu
