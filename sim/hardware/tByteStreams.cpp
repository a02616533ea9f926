#include "sim/hardware/tByteStreams.h"

#include <algorithm>

#include "base/driver/driverStatus.h"
#include "sim/hardware/callerMemory.h"

namespace kqvexilbdu::emu {
namespace {

constexpr uint32_t kCapacity = board::kStreamCapacity;

// A stretch of the ring of `length` bytes from `start` is at most two pieces: up to the
// ring's end, then from its beginning.
struct tRingPieces {
  uint32_t firstStart;
  uint32_t firstLength;
  uint32_t secondLength;
};

tRingPieces ringPieces(uint32_t start, uint32_t length) {
  const uint32_t first = std::min(length, kCapacity - start);
  return {start, first, length - first};
}

}  // namespace

int32_t tByteStreams::write(const tStreamName& name, uint64_t callerAddress, uint32_t length,
                            bool discard) {
  tStream* stream = findOrOpen(name);
  if (stream == nullptr) return kDriverStatusTooManyStreams;
  if (discard) {
    stream->head = 0;
    stream->size = 0;
  }
  if (length > kCapacity - stream->size) return kDriverStatusStreamFull;
  // The new bytes go to the free part of the ring, so a failed copy leaves the data the
  // stream holds as it was.
  const tRingPieces pieces = ringPieces((stream->head + stream->size) % kCapacity, length);
  uint8_t* ring = stream->ring.get();
  const bool moved = copyFromCaller(ring + pieces.firstStart, callerAddress, pieces.firstLength) &&
                     copyFromCaller(ring, callerAddress + pieces.firstLength, pieces.secondLength);
  if (!moved) return kDriverStatusBufferNotAccessible;
  stream->size += length;
  return kDriverStatusSuccess;
}

int32_t tByteStreams::read(const tStreamName& name, uint64_t callerAddress, uint32_t length,
                           uint32_t& bytesRead) {
  bytesRead = 0;
  tStream* stream = find(name);
  if (length == 0) return kDriverStatusSuccess;
  if (stream == nullptr || stream->size == 0) return kDriverStatusStreamEmpty;
  const uint32_t count = std::min(length, stream->size);
  const tRingPieces pieces = ringPieces(stream->head, count);
  const uint8_t* ring = stream->ring.get();
  const bool moved = copyToCaller(callerAddress, ring + pieces.firstStart, pieces.firstLength) &&
                     copyToCaller(callerAddress + pieces.firstLength, ring, pieces.secondLength);
  if (!moved) return kDriverStatusBufferNotAccessible;
  stream->head = (stream->head + count) % kCapacity;
  stream->size -= count;
  bytesRead = count;
  return kDriverStatusSuccess;
}

uint32_t tByteStreams::held(const tStreamName& name) const {
  const tStream* stream = find(name);
  return stream == nullptr ? 0 : stream->size;
}

void tByteStreams::clear() {
  for (tStream& stream : streams_) {
    stream.size = 0;
    stream.head = 0;
  }
}

tByteStreams::tStream* tByteStreams::find(const tStreamName& name) {
  for (tStream& stream : streams_) {
    if (stream.size != 0 && stream.name == name) return &stream;
  }
  return nullptr;
}

const tByteStreams::tStream* tByteStreams::find(const tStreamName& name) const {
  return const_cast<tByteStreams*>(this)->find(name);
}

tByteStreams::tStream* tByteStreams::findOrOpen(const tStreamName& name) {
  if (tStream* stream = find(name)) return stream;
  for (tStream& stream : streams_) {
    if (stream.size != 0) continue;
    if (!stream.ring) stream.ring.reset(new uint8_t[kCapacity]);
    stream.name = name;
    stream.head = 0;
    return &stream;
  }
  return nullptr;
}

}  // namespace kqvexilbdu::emu
