// The calling thread's last error as the emulated functions set it.
#pragma once

#include "win32/win32.h"

namespace kqvexilbdu::emu {

// Thread-local on every host. On Windows these are the system's own, so that the library
// and the real functions that handles pass through to share one last error.
DWORD lastError() noexcept;
void setLastError(DWORD error) noexcept;

}  // namespace kqvexilbdu::emu
