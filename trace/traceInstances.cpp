// The trace layer's static data: the settings and the two trace objects. They share this
// file because the writers reach the settings, so wherever the writers are linked in,
// the trace objects are too.
#include "trace/traceInstances.h"

#include <atomic>

#include "trace/trace.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

void writeToDebugger(const char* text) { OutputDebugStringA(text); }

constinit std::atomic<uint64_t> assertHookCallCount{0};

// A reporting site calls this after it has traced a failed assertion and then goes on,
// so the hook must return; it keeps count for diagnostics and nothing else.
void countAssertion(const tTraceContext&, const char*) {
  assertHookCallCount.fetch_add(1, std::memory_order_relaxed);
}

constexpr tTracePrefixFormatter kPrefixFormatters[] = {
    formatOpenBracket,     formatComponent, formatFirstSeparator, formatFile,
    formatSecondSeparator, formatLine,      formatCloseBracket,   nullptr,
};

}  // namespace

// Constant data, ready when the image is loaded: no code runs to set it up.
constinit const tTraceSettings kTraceSettings = {
    writeToDebugger,
    kPrefixFormatters,
    countAssertion,
    0,
};

// Both are constant-initialised, so nothing runs to set them up. The runtime registers
// their destructors in the order of these definitions and runs them in reverse at
// unload: the console destination goes first, then the trace object that points at it.
// Keep the two in this one file and in this order.
constinit tTrace libraryTrace{&consoleTraceDestination};
constinit tConsoleTraceDestination consoleTraceDestination;

uint64_t traceAssertHookCalls() { return assertHookCallCount.load(std::memory_order_relaxed); }

}  // namespace kqvexilbdu::nKQORVO000
