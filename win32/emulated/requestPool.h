// The requests that are inside a device or pending, in a fixed pool.
//
// A request takes a slot when it is dispatched and keeps it while the issuing call runs,
// while it is pending, and while CancelIoEx is telling its device about it. The
// tIoRequest that the device sees lives in the slot, so it stays valid for all of that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/emulated/control.h"

namespace kqvexilbdu::emu {

struct tRequestSlot {
  bool used;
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

inline constexpr size_t kMaxRequests = 256;

// How a completion is told in OVERLAPPED.Internal: 0 for success, STATUS_PENDING while
// pending, STATUS_CANCELLED for ERROR_OPERATION_ABORTED, and the NTSTATUS that carries a
// Win32 error (0xC007xxxx, bits above 16 of the error in the upper half) for the others.
ULONG_PTR encodeCompletionStatus(DWORD error) noexcept;
DWORD decodeCompletionStatus(ULONG_PTR status) noexcept;
ULONG_PTR loadCompletionStatus(const OVERLAPPED& overlapped) noexcept;
void storeCompletionStatus(OVERLAPPED& overlapped, ULONG_PTR status) noexcept;

// All of these need the platform lock.
tRequestSlot* allocateRequest();
tRequestSlot& requestSlot(size_t index);
// Records the final outcome, tells an overlapped caller (InternalHigh, then Internal,
// then the OVERLAPPED's event when `signalEvent`) and wakes every waiter.
void finishRequest(tRequestSlot& slot, DWORD error, DWORD bytes, bool signalEvent);
// Back to the pool when nothing refers to the slot any more.
void releaseRequestIfDone(tRequestSlot& slot);
// A request that will still complete through this OVERLAPPED.
bool hasUnfinishedRequest(const OVERLAPPED* overlapped);

}  // namespace kqvexilbdu::emu
