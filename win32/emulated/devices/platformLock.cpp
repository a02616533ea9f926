#include "win32/emulated/devices/platformLock.h"

#include <atomic>

namespace kqvexilbdu::emu {

thread_local constinit size_t threadShardPlusOne KQVYRBD_FAST_TLS = 0;
thread_local constinit bool threadOwnsShard KQVYRBD_FAST_TLS = false;

size_t takeThreadShard() noexcept {
  static std::atomic<size_t> nextShard{0};
  const size_t turn = nextShard.fetch_add(1, std::memory_order_relaxed);
  threadOwnsShard = turn < kShardCount;
  threadShardPlusOne = turn % kShardCount + 1;
  return threadShardPlusOne - 1;
}

}  // namespace kqvexilbdu::emu
