// The trace objects that live for the life of the library. Both are static data, ready
// when the image is loaded; no operation of the library uses them.
#pragma once

#include "trace/tConsoleTraceDestination.h"
#include "trace/tTrace.h"

namespace kqvexilbdu::nKQORVO000 {

extern tTrace libraryTrace;  // its destination is consoleTraceDestination
extern tConsoleTraceDestination consoleTraceDestination;

}  // namespace kqvexilbdu::nKQORVO000
