// A few stub system functions for the tests of the import redirection: one device
// interface with one device behind it, counted calls and captured debugger output.
//
// Stub handles carry a tag in their top bits that no real handle or user-mode pointer
// has; a call with any other handle, path or class goes on to the real function, as
// the emulated platform does when it is compiled into a Windows program.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "tests/windows/importRedirect.h"

namespace kqvexilbdu::test::stub {

inline constexpr uintptr_t kHandleTag = 0x5AB0'0000'0000'0000;
bool isStubHandle(HANDLE handle);

// The one stub interface: its class and path. Any other path or class is real.
inline constexpr GUID kInterfaceClass = {
    0x0B57A1E0, 0x51D4, 0x4E7B, {0x9A, 0x51, 0x2C, 0x11, 0x7D, 0x3E, 0x60, 0x01}};
inline constexpr char kDevicePath[] = R"(\\?\stub#device#0)";
inline constexpr char kMissingPath[] = R"(\\?\stub#device#9)";

// Requests of the stub device: the echo request returns the input reversed; the
// failing one fails with ERROR_IO_DEVICE; every other code with ERROR_INVALID_FUNCTION.
inline constexpr DWORD kEchoRequest = 0x80076000;
inline constexpr DWORD kFailingRequest = 0x80076004;

struct tCallCounts {
  std::atomic<unsigned> stubCalls{0};   // calls the stubs answered themselves
  std::atomic<unsigned> passedOn{0};    // calls handed to the real function
  std::atomic<unsigned> realClosed{0};  // of those, real CloseHandle calls that succeeded
  std::atomic<unsigned> threadsBegun{0};
};

tCallCounts& counts();
// What OutputDebugStringA received since the last reset.
const std::string& debugOutput();
// Counters and output to zero, every stub handle closed.
void reset();

// The redirection table of the stubs; each row's original is kept for passing on.
std::span<const tImportReplacement> redirectionTable();

}  // namespace kqvexilbdu::test::stub
