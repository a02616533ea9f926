#include <windows.h>

#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

// Closing the console, logging off or shutting down: Windows ends the process once the
// handlers return, or after about five seconds. The command is asked to stop as for Ctrl+C
// and given most of that time to end by itself (the exporter, monitor: with their own exit
// code); the process ends when its main thread returns, this wait or not.
constexpr DWORD kCloseGraceMs = 4500;

// Runs on a thread that the console starts. TRUE keeps the process: the command stops at
// its next step. FALSE passes the event on to the default handler, which ends the process:
// for a second Ctrl+C, and after the grace above for the console's closing.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    noteInterrupt(event == CTRL_CLOSE_EVENT ? "the console's closing" : "the session's end");
    ::Sleep(kCloseGraceMs);
    return FALSE;
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const char* cause = event == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl+Break";
  return noteInterrupt(cause) || interruptsDeferred() ? TRUE : FALSE;
}

}  // namespace

void installInterruptHandler() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace kqvexilbdu::tool
