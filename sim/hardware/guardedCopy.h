// A copy that answers, instead of crashing, when the memory it touches is not there.
//
// A driver moves a caller's bytes the way the kernel does: with a plain copy whose fault,
// should the memory be missing or not writable, ends the copy and fails the request. On
// Linux x86-64 this copy does the same: a handler for SIGSEGV and SIGBUS, installed at the
// first copy, ends a copy that faults; every other fault, and any fault of a thread that
// is not copying, goes on to the handler that was there before (the default core dump, a
// sanitizer's report, an interpreter's traceback) as if this one were not there. Where
// that cannot be had (another system, a host that refuses the handler) the copy is
// unavailable and the caller's memory is reached through the kernel instead.
#pragma once

#include <cstddef>

namespace kqvexilbdu::emu {

enum class eGuardedCopy { kCopied, kFaulted, kUnavailable };

// Copies `length` bytes in order, first to last, so that a copy that faults has moved
// every byte before the one it could not reach. Nothing is copied when unavailable.
eGuardedCopy guardedCopy(void* destination, const void* source, size_t length) noexcept;

}  // namespace kqvexilbdu::emu
