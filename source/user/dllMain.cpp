// The library's entry point on Windows. The library keeps no per-thread state, so it
// asks not to be told of thread attach and detach; it does nothing else at load and
// nothing at unload.
#include "win32/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
