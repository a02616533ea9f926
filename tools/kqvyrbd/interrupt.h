// Ctrl-C (SIGINT) and SIGTERM: the first one asks the running command to stop at its next
// step, so that it ends cleanly (output closed, simulated boards saved); a second one ends
// the process at once, as without the tool's handler.
#pragma once

#include <chrono>

namespace kqvexilbdu::tool {

void installInterruptHandler();
bool interruptRequested() noexcept;

// Sleeps for `duration` or until an interrupt is requested; false when interrupted.
bool sleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace kqvexilbdu::tool
