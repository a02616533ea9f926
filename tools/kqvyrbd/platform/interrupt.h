// Ctrl-C (SIGINT, SIGTERM and SIGHUP; on Windows the console's Ctrl+C and Ctrl+Break, and its
// closing): the first
// one asks the running command to stop at its next step, so that it ends cleanly (output
// closed, simulated boards saved); a second one ends the process at once, as without the
// tool's handler, unless a step that must not be cut is running (tInterruptsDeferred).
// The handler is the platform's (interruptPosix.cpp, interruptWindows.cpp).
#pragma once

#include <chrono>

namespace kqvexilbdu::tool {

void installInterruptHandler();
bool interruptRequested() noexcept;

// For the platform's handler: records the request and, for the first one, its `cause`
// ("Ctrl-C", "SIGHUP"); true for the first one. Safe in a signal handler and on any thread.
bool noteInterrupt(const char* cause) noexcept;
// What asked the command to stop, for its messages: "Ctrl-C" when nothing did yet.
const char* interruptCause() noexcept;
#if !defined(_WIN32)
// "Ctrl-C" for SIGINT, "SIGTERM", "SIGHUP": a signal as noteInterrupt's cause.
const char* causeOfSignal(int signal) noexcept;
#endif

// While one lives, a further Ctrl-C is noted instead of ending the process at once: for
// the short steps that put back what a command changed on a board, which must not be cut.
class tInterruptsDeferred {
 public:
  tInterruptsDeferred() noexcept;
  ~tInterruptsDeferred();
  tInterruptsDeferred(const tInterruptsDeferred&) = delete;
  tInterruptsDeferred& operator=(const tInterruptsDeferred&) = delete;
};

// For the platform's handler: true while a second Ctrl-C must not end the process.
bool interruptsDeferred() noexcept;

// Sleeps for `duration` or until an interrupt is requested; false when interrupted.
bool sleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace kqvexilbdu::tool
