#include <windows.h>

#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

// Runs on a thread that the console starts. TRUE keeps the process: the command stops at
// its next step. FALSE passes the event on to the default handler, which ends the process:
// for a second Ctrl+C, and for closing the console, logging off or shutting down, where
// Windows ends the process anyway once the handlers return.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  return noteInterrupt() || interruptsDeferred() ? TRUE : FALSE;
}

}  // namespace

void installInterruptHandler() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace kqvexilbdu::tool
