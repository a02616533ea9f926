// Counting the heap allocations of a module whose C++ runtime is linked into it.
//
// Such a module's operator new is its own, out of reach of the test program's, and ends
// in the C runtime's allocation functions, which it imports. Their slots are pointed at
// counting replacements that pass every call on to the runtime.
#pragma once

#include <cstdint>
#include <span>

#include "tests/windows/importRedirect.h"

namespace kqvexilbdu::test {

// Rows for the runtime's allocation functions (malloc, calloc, realloc and the like). A
// module need not import them all: a row that matches nothing is a function it never
// calls.
std::span<const tImportReplacement> countedHeapImports();

// The calls of those functions made on the calling thread since the program started.
uint64_t heapImportCallsOnThisThread() noexcept;

}  // namespace kqvexilbdu::test
