// The platform's locking: no lock of the whole platform, so that calls on different
// devices wait for nothing of each other's.
//
// - Each handle slot and each request slot has its own mutex and condition variable
//   (handleTable.h, requestPool.h): a waiter waits on the one object it waits for.
// - The device registry is read far more often than it changes: readers lock only their
//   thread's shard of tShardedLock, a change locks every shard.
// - Call counters are kept per shard (callCounters.cpp), summed when read.
//
// Nothing calls into a device, a thread's start routine or the debug listener while
// holding a platform lock, since those may block or call back into the platform. Lock
// order where two are held: a request slot, then a handle slot (a completion signals the
// OVERLAPPED's event), then the registry's shard (a device information set reads it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace kqvexilbdu::emu {

inline constexpr size_t kShardCount = 16;
inline constexpr size_t kCacheLine = 64;

// The shard of the calling thread, 0 to kShardCount - 1: threads take them in turn as they
// first ask, so that up to kShardCount threads each have one of their own. Asked several
// times by every call, so it is inline, and on ELF systems its thread-local lives in the
// initial TLS block (a direct access instead of a call to the TLS resolver). Both
// thread-locals are constinit, so that no other unit reaches them through a wrapper that
// asks for a dynamic initialisation first.
size_t takeThreadShard() noexcept;  // the first time, for this thread
#if defined(__ELF__)
#define KQVYRBD_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define KQVYRBD_FAST_TLS
#endif
extern thread_local constinit size_t threadShardPlusOne KQVYRBD_FAST_TLS;  // 0 until given
inline size_t threadShard() noexcept {
  const size_t shardPlusOne = threadShardPlusOne;
  return shardPlusOne != 0 ? shardPlusOne - 1 : takeThreadShard();
}
// True, once threadShard() has been asked, for the first kShardCount threads. Later
// threads share the shards' locks with them, but not their count lines (below).
extern thread_local constinit bool threadOwnsShard KQVYRBD_FAST_TLS;

// Counts that threads keep side by side have two lines per shard: a thread that owns its
// shard counts on the shard's first line, which no other thread changes, so it adds with
// a plain load and store; the later threads of the shard share its second line and add
// with atomic read-modify-writes. A count is the sum of its lines.
inline constexpr size_t kCountLines = 2 * kShardCount;
inline size_t threadCountLine() noexcept {
  const size_t shard = threadShard();  // gives the thread its shard, and so its ownership
  return threadOwnsShard ? shard : kShardCount + shard;
}
// Adds `amount` to `count`, a count on the calling thread's line (threadCountLine()).
template <typename tValue>
inline void addOnOwnLine(std::atomic<tValue>& count, tValue amount,
                         std::memory_order order = std::memory_order_relaxed) noexcept {
  if (threadOwnsShard) {
    count.store(static_cast<tValue>(count.load(std::memory_order_relaxed) + amount), order);
  } else {
    count.fetch_add(amount, order);
  }
}

// A reader/writer lock whose readers share nothing: a reader locks the mutex of its
// thread's shard, a writer locks them all (in order).
class tShardedLock {
 public:
  class tReader {
   public:
    explicit tReader(tShardedLock& lock) : shard_(threadShard()), lock_(lock) {
      lock_.shards_[shard_].mutex.lock();
    }
    ~tReader() { lock_.shards_[shard_].mutex.unlock(); }
    tReader(const tReader&) = delete;
    tReader& operator=(const tReader&) = delete;
    size_t shard() const noexcept { return shard_; }

   private:
    size_t shard_;
    tShardedLock& lock_;
  };

  class tWriter {
   public:
    explicit tWriter(tShardedLock& lock) : lock_(lock) {
      for (auto& shard : lock_.shards_) shard.mutex.lock();
    }
    ~tWriter() {
      for (size_t index = kShardCount; index > 0; --index) lock_.shards_[index - 1].mutex.unlock();
    }
    tWriter(const tWriter&) = delete;
    tWriter& operator=(const tWriter&) = delete;

   private:
    tShardedLock& lock_;
  };

 private:
  struct alignas(kCacheLine) tShard {
    std::mutex mutex;
  };
  tShard shards_[kShardCount];
};

// The fences of a seqlock: what a reader read before loadsBeforeLoads() is read before
// what it loads after, and what a writer stored before storesBeforeStores() is seen
// before what it stores after. ThreadSanitizer knows no fences; under it they only keep
// the compiler from moving the accesses (its own calls around each access keep the rest).
#if defined(__SANITIZE_THREAD__)
#define KQVYRBD_FENCE(order) std::atomic_signal_fence(order)
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KQVYRBD_FENCE(order) std::atomic_signal_fence(order)
#endif
#endif
#ifndef KQVYRBD_FENCE
#define KQVYRBD_FENCE(order) std::atomic_thread_fence(order)
#endif
inline void loadsBeforeLoads() noexcept { KQVYRBD_FENCE(std::memory_order_acquire); }
inline void storesBeforeStores() noexcept { KQVYRBD_FENCE(std::memory_order_release); }
#undef KQVYRBD_FENCE

// Locks `mutex`, trying for a moment before it sleeps: a lock that is held only for a
// request's work is mostly free again sooner than a sleep and a wake-up would take.
inline std::unique_lock<std::mutex> lockSpinningFirst(std::mutex& mutex) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (mutex.try_lock()) return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(mutex);
}

// Built on first use and never destroyed: detached emulated threads may still wait on a
// condition of the tables while the process runs its static destructors. The building is
// kept out of line, so that the functions that reach a table on every call carry only
// the test of its guard.
template <typename tObject>
class tImmortal {
 public:
  [[gnu::noinline]] tImmortal() { new (storage_) tObject(); }
  tObject& get() { return *std::launder(reinterpret_cast<tObject*>(storage_)); }

 private:
  alignas(tObject) unsigned char storage_[sizeof(tObject)];
};

}  // namespace kqvexilbdu::emu
