#include "tools/kqvyrbd/board/boardWait.h"

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

// Not there (yet): no interface answers the RIN, or the interface went away while open.
bool boardIsAway(int32_t status) {
  return status == KQVYRBD_STATUS_BOARD_NOT_FOUND || status == KQVYRBD_STATUS_DEVICE_REMOVED;
}

}  // namespace

tBoardWait waitForBoard(uint32_t rin, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  tBoardWait wait;
  for (;;) {
    double temperature = 0.0;
    wait.lastStatus = kqVyrBD_readTemperature(rin, 0, &temperature);
    wait.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    if (!boardIsAway(wait.lastStatus)) {
      wait.found = true;
      return wait;
    }
    if (wait.elapsed >= timeout) return wait;
    if (!sleepUnlessInterrupted(kPollInterval)) {
      wait.interrupted = true;
      return wait;
    }
  }
}

}  // namespace kqvexilbdu::tool
