#include <csignal>

#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

// The first signal asks the command to stop; a later one ends the process as the signal's
// default action does, unless a step that must not be cut is running.
void onInterrupt(int signal) {
  if (noteInterrupt() || interruptsDeferred()) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed output pipe shows as a write error, which ends the command cleanly.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kqvexilbdu::tool
