// Requests that a device leaves pending: tokens, late completion, cancellation, and the
// caller's side of it (GetOverlappedResult).
#include <cstring>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"
#include "win32/emulated/io/requestPool.h"

namespace kqvexilbdu::emu {

namespace {

// Token: the slot's generation (upper half) and its index + 1, so that 0 is no token and
// a token outlives its slot harmlessly.
tPendingToken tokenOf(const tRequestSlot& slot, size_t index) {
  return (static_cast<tPendingToken>(slot.generation) << 32) | (index + 1);
}

DWORD deliver(tRequestSlot& slot, const void* reply, DWORD replyLength, DWORD bytes, DWORD error) {
  if (error == ERROR_SUCCESS && reply != nullptr && slot.request.output != nullptr) {
    const DWORD length =
        replyLength < slot.request.outputLength ? replyLength : slot.request.outputLength;
    std::memcpy(slot.request.output, reply, length);
  }
  finishRequest(slot, error, bytes, true);
  releaseRequestIfDone(slot);
  return ERROR_SUCCESS;
}

bool matches(const tRequestSlot& slot, HANDLE file, LPOVERLAPPED overlapped) {
  return slot.used.load(std::memory_order_relaxed) && !slot.finished &&
         slot.request.handle == file &&
         (overlapped == nullptr || slot.callerOverlapped == overlapped);
}

// Marks every matching request cancelled: a pending one completes at once, one inside
// its device is told so by the caller afterwards. Returns how many matched; `toTell`
// receives those whose device is still to be told, each pinned until it has been.
size_t markCancelled(HANDLE file, LPOVERLAPPED overlapped, tRequestSlot* (&toTell)[kMaxRequests],
                     size_t& tellCount) {
  size_t matched = 0;
  tellCount = 0;
  for (size_t index = 0; index < kMaxRequests; ++index) {
    tRequestSlot& slot = requestSlot(index);
    const tRequestLock lock(slot.mutex);
    if (!matches(slot, file, overlapped)) continue;
    ++matched;
    if (slot.cancelRequested) continue;  // its device has been told already
    slot.cancelRequested = true;
    if (slot.pended) finishRequest(slot, ERROR_OPERATION_ABORTED, 0, true);
    ++slot.pins;
    toTell[tellCount++] = &slot;
  }
  return matched;
}

}  // namespace

tPendingToken pendRequest(tIoRequest& request) {
  tRequestSlot* slot = slotOfRequest(request);
  if (slot == nullptr) return 0;
  const tRequestLock lock(slot->mutex);
  if (!slot->used.load(std::memory_order_relaxed) || !slot->inDevice) return 0;
  if (!slot->pended) {
    slot->pended = true;
    // Cancelled while the device was still deciding: it ends here, as cancelled.
    if (slot->cancelRequested) finishRequest(*slot, ERROR_OPERATION_ABORTED, 0, true);
  }
  return tokenOf(*slot, slot->index);
}

DWORD completePendingRequest(tPendingToken token, const void* reply, DWORD replyLength, DWORD bytes,
                             DWORD error) {
  const auto indexPlusOne = static_cast<size_t>(token & 0xFFFFFFFFu);
  if (indexPlusOne == 0 || indexPlusOne > kMaxRequests || error == ERROR_IO_PENDING) {
    return ERROR_INVALID_PARAMETER;
  }
  tRequestSlot& slot = requestSlot(indexPlusOne - 1);
  const tRequestLock lock(slot.mutex);
  const bool current = slot.used.load(std::memory_order_relaxed) &&
                       tokenOf(slot, indexPlusOne - 1) == token && slot.pended;
  if (!current || slot.finished) return ERROR_OPERATION_ABORTED;
  return deliver(slot, reply, replyLength, bytes, error);
}

size_t pendingRequestCount() {
  size_t pending = 0;
  for (size_t index = 0; index < kMaxRequests; ++index) {
    tRequestSlot& slot = requestSlot(index);
    const tRequestLock lock(slot.mutex);
    if (slot.used.load(std::memory_order_relaxed) && slot.pended && !slot.finished) ++pending;
  }
  return pending;
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  if (auto fault = countCall(eFunction::CancelIoEx)) return failWith(*fault);
  tRequestSlot* toTell[kMaxRequests];
  size_t tellCount = 0;

  if (!findHandle(file, kindBit(eObjectKind::kDeviceFile))) return failWith(ERROR_INVALID_HANDLE);
  const size_t matched = markCancelled(file, overlapped, toTell, tellCount);

  // The pin keeps each slot, and the request object the device knows, alive meanwhile.
  for (size_t index = 0; index < tellCount; ++index) {
    toTell[index]->device->cancel(toTell[index]->request);
  }

  for (size_t index = 0; index < tellCount; ++index) {
    const tRequestLock lock(toTell[index]->mutex);
    --toTell[index]->pins;
    releaseRequestIfDone(*toTell[index]);
  }
  return matched > 0 ? TRUE : failWith(ERROR_NOT_FOUND);
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                BOOL wait) {
  if (auto fault = countCall(eFunction::GetOverlappedResult)) return failWith(*fault);
  if (!findHandle(file, kindBit(eObjectKind::kDeviceFile))) return failWith(ERROR_INVALID_HANDLE);
  if (overlapped == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  // Only a request that will still complete is waited for, so that an OVERLAPPED that
  // nothing refers to any more never blocks its caller for good.
  if (wait != FALSE && loadCompletionStatus(*overlapped) == STATUS_PENDING) {
    waitForRequestsOf(overlapped);
  }
  // InternalHigh is final once Internal no longer says pending (written in that order).
  const ULONG_PTR status = loadCompletionStatus(*overlapped);
  if (status == STATUS_PENDING) return failWith(ERROR_IO_INCOMPLETE);
  const DWORD bytes = static_cast<DWORD>(overlapped->InternalHigh);
  if (bytesTransferred != nullptr) *bytesTransferred = bytes;
  const DWORD error = decodeCompletionStatus(status);
  return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

}  // namespace kqvexilbdu::emu
