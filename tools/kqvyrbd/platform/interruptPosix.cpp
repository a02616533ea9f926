#include <csignal>

#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

void onInterrupt(int) { noteInterrupt(); }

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

}  // namespace kqvexilbdu::tool
