#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

#if defined(_WIN32)

DWORD lastError() noexcept { return ::GetLastError(); }
void setLastError(DWORD error) noexcept { ::SetLastError(error); }

#else

namespace {
// Set by nearly every call: in the initial TLS block, reached without the TLS resolver.
#if defined(__ELF__)
thread_local DWORD threadLastError __attribute__((tls_model("initial-exec"))) = ERROR_SUCCESS;
#else
thread_local DWORD threadLastError = ERROR_SUCCESS;
#endif
}  // namespace

DWORD lastError() noexcept { return threadLastError; }
void setLastError(DWORD error) noexcept { threadLastError = error; }

#endif

}  // namespace kqvexilbdu::emu
