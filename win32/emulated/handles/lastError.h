// The calling thread's last error as the emulated functions set it.
#pragma once

#include "win32/win32.h"

namespace kqvexilbdu::emu {

// Thread-local on every host. On Windows these are the system's own, so that the library
// and the real functions that handles pass through to share one last error.
DWORD lastError() noexcept;
void setLastError(DWORD error) noexcept;

// How an emulated function fails: the last error set to `error` (0 included: a system call
// may fail and leave no error value) and the function's failure value returned.
template <typename tResult = BOOL>
inline tResult failWith(DWORD error, tResult failure = FALSE) noexcept {
  setLastError(error);
  return failure;
}

}  // namespace kqvexilbdu::emu
