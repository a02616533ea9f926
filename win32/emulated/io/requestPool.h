// The requests that are inside a device or pending, in a fixed pool.
//
// A request takes a slot when it is dispatched and keeps it while the issuing call runs,
// while it is pending, and while CancelIoEx is telling its device about it. The
// tIoRequest that the device sees lives in the slot, so it stays valid for all of that.
// Each slot has its own lock and condition, so requests side by side wait for nothing of
// each other's, and a caller waits only for its own request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "win32/emulated/devices/control.h"
#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

// What a slot records of its current request; cleared when the slot is taken.
struct tRequestRecord {
  uint32_t generation;
  tIoRequest request;
  iEmulatedDevice* device;
  LPOVERLAPPED callerOverlapped;    // as the caller passed it; CancelIoEx matches on it
  bool completesThroughOverlapped;  // overlapped handle and an OVERLAPPED: the caller is told there
  bool inCall;                      // the issuing call has not returned
  bool inDevice;                    // control/read/write is running
  bool pended;                      // the device left it pending
  bool finished;                    // completed or cancelled: error and bytes are final
  bool cancelRequested;             // CancelIoEx reached it
  uint32_t pins;                    // device.cancel calls under way
  DWORD error;
  DWORD bytes;
};

struct alignas(kCacheLine) tRequestSlot : tRequestRecord {
  std::mutex mutex;                   // guards the record
  std::condition_variable finishing;  // notified when the request has finished
  // Written with the mutex held; read without it only to pass over slots in use.
  std::atomic<bool> used{false};
  size_t index = 0;
};

using tRequestLock = std::unique_lock<std::mutex>;

inline constexpr size_t kMaxRequests = 256;

// How a completion is told in OVERLAPPED.Internal: 0 for success, STATUS_PENDING while
// pending, STATUS_CANCELLED for ERROR_OPERATION_ABORTED, and the NTSTATUS that carries a
// Win32 error (0xC007xxxx, bits above 16 of the error in the upper half) for the others.
ULONG_PTR encodeCompletionStatus(DWORD error) noexcept;
DWORD decodeCompletionStatus(ULONG_PTR status) noexcept;
ULONG_PTR loadCompletionStatus(const OVERLAPPED& overlapped) noexcept;
void storeCompletionStatus(OVERLAPPED& overlapped, ULONG_PTR status) noexcept;

// Tells the caller of a request how it ended: InternalHigh, then Internal, then (when
// `signalEvent`) the OVERLAPPED's event.
void tellThroughOverlapped(OVERLAPPED& overlapped, DWORD error, DWORD bytes, bool signalEvent);

// A free slot, taken and locked in `lock`, its record cleared; null when all are in use.
tRequestSlot* allocateRequest(tRequestLock& lock);
tRequestSlot& requestSlot(size_t index);
// The slot whose tIoRequest `request` is, or null for an object that is none of ours.
tRequestSlot* slotOfRequest(const tIoRequest& request);

// The rest need the slot locked.
// Records the final outcome, tells an overlapped caller (InternalHigh, then Internal,
// then the OVERLAPPED's event when `signalEvent`) and wakes its waiters.
void finishRequest(tRequestSlot& slot, DWORD error, DWORD bytes, bool signalEvent);
// Back to the pool when nothing refers to the slot any more.
void releaseRequestIfDone(tRequestSlot& slot);

// Blocks until no request will still complete through this OVERLAPPED.
void waitForRequestsOf(const OVERLAPPED* overlapped);

}  // namespace kqvexilbdu::emu
