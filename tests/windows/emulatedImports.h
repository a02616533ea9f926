// The redirection table that points a module's system imports at the emulated platform
// compiled into the test program.
//
// Each replacement decides whether a call is the emulation's or the system's:
// - handles: one with the emulation's tag goes to the emulation, any other (a real handle
//   of the module's runtime, an invalid one) to the function the slot held;
// - creation: device interface paths ("\\?\...") and the board's interface class are
//   emulated, so are unnamed events; other paths, classes and named events are the
//   system's. Threads stay real: their creator cannot be told apart, and a real thread
//   ends with the system's _endthreadex whatever frames lie between;
// - the last error is the system's own, per thread, for the emulation and the module
//   alike: GetLastError reads it, counts the call and leaves the value as it was.
// Calls handed to the system are counted as the emulation counts its own, and an injected
// fault fails them in the same way, so a test sees every call the module makes through
// its slots. Each replacement sets the last error as its last step.
#pragma once

#include <span>

#include "tests/windows/importRedirect.h"

namespace kqvexilbdu::test {

// One row for each emulated function that a module may import, with its original kept.
std::span<const tImportReplacement> emulatedPlatformImports();

// Emulated functions that are never redirected: the module and the emulation share the
// system's last error, and the runtime deletes its own critical sections at unload,
// when the redirection has ended.
inline constexpr const char* kImportsLeftToTheSystem[] = {"SetLastError", "DeleteCriticalSection"};

}  // namespace kqvexilbdu::test
