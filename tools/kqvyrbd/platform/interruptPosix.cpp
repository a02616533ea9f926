#include <csignal>

#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

// The first signal asks the command to stop; a later one ends the process as the signal's
// default action does, unless a step that must not be cut is running.
void onInterrupt(int signal) {
  if (noteInterrupt(causeOfSignal(signal)) || interruptsDeferred()) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

const char* causeOfSignal(int signal) noexcept {
  return signal == SIGHUP ? "SIGHUP" : signal == SIGTERM ? "SIGTERM" : "Ctrl-C";
}

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  // A closed terminal or a dropped SSH session (SIGHUP) stops a command as Ctrl-C does, so
  // that what it changed on a board is put back before it ends.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A closed output pipe shows as a write error, which ends the command cleanly.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kqvexilbdu::tool
