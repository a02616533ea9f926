// The trace layer's trace object: a line buffer in front of a destination.
//
// One instance lives for the life of the library (traceInstances.h), ready at load;
// nothing in the library writes through it. It can own a critical section, which this
// library never sets up.
#pragma once

#include "trace/iTraceDestination.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {

class tTrace {
 public:
  static constexpr size_t kLineBufferSize = 256;

  struct tLock {
    CRITICAL_SECTION section;
    bool isSetUp;
  };

  constexpr explicit tTrace(iTraceDestination* sink) noexcept
      : destination(sink), lock{}, ownsLock(false), lineBuffer{}, linePosition(lineBuffer) {}
  // Releases the lock; makes no system call unless the object owns a lock that was set up.
  virtual ~tTrace();

  tTrace(const tTrace&) = delete;
  tTrace& operator=(const tTrace&) = delete;

  // Deletes the critical section when this object owns it and it has been set up, marks
  // it as not set up, and gives up ownership.
  void releaseLock() noexcept;

  iTraceDestination* destination;
  tLock lock;
  bool ownsLock;
  char lineBuffer[kLineBufferSize];
  char* linePosition;  // write position in lineBuffer
};

}  // namespace kqvexilbdu::nKQORVO000
