#include "trace/tTrace.h"

namespace kqvexilbdu::nKQORVO000 {

tTrace::~tTrace() { releaseLock(); }

void tTrace::releaseLock() noexcept {
  if (ownsLock && lock.isSetUp) {
    DeleteCriticalSection(&lock.section);
    lock.isSetUp = false;
  }
  ownsLock = false;
}

}  // namespace kqvexilbdu::nKQORVO000
