// After a reconfiguration the board leaves the bus and comes back with its new image; an
// application sees that as calls that cannot find the board for a while.
#pragma once

#include <chrono>
#include <cstdint>

namespace kqvexilbdu::tool {

struct tBoardWait {
  bool found = false;
  bool interrupted = false;
  std::chrono::milliseconds elapsed{0};
  int32_t lastStatus = 0;  // the status of the last call that looked for the board
};

// Calls the library for `rin` until the board answers again, `timeout` runs out or Ctrl-C.
tBoardWait waitForBoard(uint32_t rin, std::chrono::milliseconds timeout);

}  // namespace kqvexilbdu::tool
