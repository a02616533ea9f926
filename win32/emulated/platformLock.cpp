#include "win32/emulated/platformLock.h"

#include <atomic>

namespace kqvexilbdu::emu {

namespace {
std::atomic<size_t> nextShard{0};
// Zero-initialised, so that reading it costs no initialisation check; 0 means not yet
// given.
thread_local size_t shardPlusOne = 0;
}  // namespace

size_t threadShard() noexcept {
  if (shardPlusOne == 0) {
    shardPlusOne = nextShard.fetch_add(1, std::memory_order_relaxed) % kShardCount + 1;
  }
  return shardPlusOne - 1;
}

}  // namespace kqvexilbdu::emu
