#include "win32/emulated/devices/platformLock.h"

#include <atomic>

namespace kqvexilbdu::emu {

thread_local size_t threadShardPlusOne KQVYRBD_FAST_TLS = 0;

size_t takeThreadShard() noexcept {
  static std::atomic<size_t> nextShard{0};
  threadShardPlusOne = nextShard.fetch_add(1, std::memory_order_relaxed) % kShardCount + 1;
  return threadShardPlusOne - 1;
}

}  // namespace kqvexilbdu::emu
