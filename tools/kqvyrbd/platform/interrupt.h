// Ctrl-C (SIGINT and SIGTERM; on Windows the console's Ctrl+C and Ctrl+Break): the first
// one asks the running command to stop at its next step, so that it ends cleanly (output
// closed, simulated boards saved); a second one ends the process at once, as without the
// tool's handler. The handler is the platform's (interruptPosix.cpp, interruptWindows.cpp).
#pragma once

#include <chrono>

namespace kqvexilbdu::tool {

void installInterruptHandler();
bool interruptRequested() noexcept;

// For the platform's handler: records the request; true for the first one. Safe in a
// signal handler and on any thread.
bool noteInterrupt() noexcept;

// Sleeps for `duration` or until an interrupt is requested; false when interrupted.
bool sleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace kqvexilbdu::tool
