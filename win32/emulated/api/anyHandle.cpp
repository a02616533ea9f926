// Windows only: the two calls of the library that meet both the emulation's handles and
// the system's (the threads that the library starts with the system's _beginthreadex).
#include "win32/emulated/api/emulatedApi.h"

namespace kqvexilbdu::emu {

BOOL WINAPI closeAnyHandle(HANDLE object) {
  return isEmulatedHandle(object) ? CloseHandle(object) : ::CloseHandle(object);
}

DWORD WINAPI waitForAnyObject(HANDLE object, DWORD milliseconds) {
  return isEmulatedHandle(object) ? WaitForSingleObject(object, milliseconds)
                                  : ::WaitForSingleObject(object, milliseconds);
}

}  // namespace kqvexilbdu::emu
