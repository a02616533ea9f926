#include "tools/kqvyrbd/platform/interrupt.h"

#include <atomic>
#include <thread>

namespace kqvexilbdu::tool {
namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> deferrals{0};
std::atomic<const char*> firstCause{"Ctrl-C"};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The request may land on any thread of the process (the simulated boards have their own;
// Windows runs console handlers on a thread of their own), so sleepers look at the flag in
// short slices instead of waiting to be woken.
constexpr std::chrono::milliseconds kSlice{20};

}  // namespace

bool noteInterrupt(const char* cause) noexcept {
  const bool first = interrupts.fetch_add(1) == 0;
  if (first) firstCause.store(cause);
  return first;
}

const char* interruptCause() noexcept { return firstCause.load(); }

bool interruptRequested() noexcept { return interrupts.load() != 0; }

tInterruptsDeferred::tInterruptsDeferred() noexcept { deferrals.fetch_add(1); }
tInterruptsDeferred::~tInterruptsDeferred() { deferrals.fetch_sub(1); }

bool interruptsDeferred() noexcept { return deferrals.load() != 0; }

bool sleepUnlessInterrupted(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!interruptRequested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
  }
  return false;
}

}  // namespace kqvexilbdu::tool
