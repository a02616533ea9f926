#include "tools/kqvyrbd/interrupt.h"

#include <csignal>
#include <thread>

namespace kqvexilbdu::tool {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// The signal may land on any thread of the process (the simulated boards have their own),
// so sleepers look at the flag in short slices instead of waiting for EINTR.
constexpr std::chrono::milliseconds kSlice{20};

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the second signal takes the default action
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed output pipe shows as a write error, which ends the command cleanly.
  std::signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested() noexcept { return interrupted != 0; }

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
