#include "win32/emulated/platformLock.h"

#include <atomic>

namespace kqvexilbdu::emu {

size_t threadShard() noexcept {
  static std::atomic<size_t> nextShard{0};
  thread_local const size_t shard = nextShard.fetch_add(1, std::memory_order_relaxed) % kShardCount;
  return shard;
}

}  // namespace kqvexilbdu::emu
