#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

#if defined(_WIN32)

DWORD lastError() noexcept { return ::GetLastError(); }
void setLastError(DWORD error) noexcept { ::SetLastError(error); }

#else

namespace {
thread_local DWORD threadLastError = ERROR_SUCCESS;
}

DWORD lastError() noexcept { return threadLastError; }
void setLastError(DWORD error) noexcept { threadLastError = error; }

#endif

}  // namespace kqvexilbdu::emu
