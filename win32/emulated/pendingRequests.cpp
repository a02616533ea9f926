// Requests that a device leaves pending: tokens, late completion, cancellation, and the
// caller's side of it (GetOverlappedResult).
#include <cstring>

#include "win32/emulated/callCounters.h"
#include "win32/emulated/emulatedApi.h"
#include "win32/emulated/handleTable.h"
#include "win32/emulated/lastError.h"
#include "win32/emulated/platformLock.h"
#include "win32/emulated/requestPool.h"

namespace kqvexilbdu::emu {

namespace {

// Token: the slot's generation (upper half) and its index + 1, so that 0 is no token and
// a token outlives its slot harmlessly.
tPendingToken tokenOf(const tRequestSlot& slot, size_t index) {
  return (static_cast<tPendingToken>(slot.generation) << 32) | (index + 1);
}

tRequestSlot* slotOfRequest(const tIoRequest& request, size_t& index) {
  for (index = 0; index < kMaxRequests; ++index) {
    tRequestSlot& slot = requestSlot(index);
    if (&slot == request.platformState) return slot.used ? &slot : nullptr;
  }
  return nullptr;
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
  return slot.used && !slot.finished && slot.request.handle == file &&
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
  tPlatformLock lock(platformMutex());
  size_t index = 0;
  tRequestSlot* slot = slotOfRequest(request, index);
  if (slot == nullptr || !slot->inDevice) return 0;
  if (!slot->pended) {
    slot->pended = true;
    // Cancelled while the device was still deciding: it ends here, as cancelled.
    if (slot->cancelRequested) finishRequest(*slot, ERROR_OPERATION_ABORTED, 0, true);
  }
  return tokenOf(*slot, index);
}

DWORD completePendingRequest(tPendingToken token, const void* reply, DWORD replyLength, DWORD bytes,
                             DWORD error) {
  const auto indexPlusOne = static_cast<size_t>(token & 0xFFFFFFFFu);
  if (indexPlusOne == 0 || indexPlusOne > kMaxRequests || error == ERROR_IO_PENDING) {
    return ERROR_INVALID_PARAMETER;
  }
  tPlatformLock lock(platformMutex());
  tRequestSlot& slot = requestSlot(indexPlusOne - 1);
  const bool current = slot.used && tokenOf(slot, indexPlusOne - 1) == token && slot.pended;
  if (!current || slot.finished) return ERROR_OPERATION_ABORTED;
  return deliver(slot, reply, replyLength, bytes, error);
}

size_t pendingRequestCount() {
  tPlatformLock lock(platformMutex());
  size_t pending = 0;
  for (size_t index = 0; index < kMaxRequests; ++index) {
    const tRequestSlot& slot = requestSlot(index);
    if (slot.used && slot.pended && !slot.finished) ++pending;
  }
  return pending;
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  if (auto fault = countCall(eFunction::CancelIoEx)) return failWith(*fault);
  tRequestSlot* toTell[kMaxRequests];
  size_t tellCount = 0;

  tPlatformLock lock(platformMutex());
  if (findHandle(file, kindBit(eObjectKind::kDeviceFile)) == nullptr) {
    lock.unlock();
    return failWith(ERROR_INVALID_HANDLE);
  }
  const size_t matched = markCancelled(file, overlapped, toTell, tellCount);
  lock.unlock();

  // The pin keeps each slot, and the request object the device knows, alive meanwhile.
  for (size_t index = 0; index < tellCount; ++index) {
    toTell[index]->device->cancel(toTell[index]->request);
  }

  lock.lock();
  for (size_t index = 0; index < tellCount; ++index) {
    --toTell[index]->pins;
    releaseRequestIfDone(*toTell[index]);
  }
  lock.unlock();
  return matched > 0 ? TRUE : failWith(ERROR_NOT_FOUND);
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                BOOL wait) {
  if (auto fault = countCall(eFunction::GetOverlappedResult)) return failWith(*fault);
  tPlatformLock lock(platformMutex());
  if (findHandle(file, kindBit(eObjectKind::kDeviceFile)) == nullptr) {
    lock.unlock();
    return failWith(ERROR_INVALID_HANDLE);
  }
  if (overlapped == nullptr) {
    lock.unlock();
    return failWith(ERROR_INVALID_PARAMETER);
  }
  // Only a request that will still complete is waited for, so that an OVERLAPPED that
  // nothing refers to any more never blocks its caller for good.
  const auto stillPending = [overlapped] {
    return loadCompletionStatus(*overlapped) == STATUS_PENDING && hasUnfinishedRequest(overlapped);
  };
  if (wait != FALSE) platformChanged().wait(lock, [&] { return !stillPending(); });
  const ULONG_PTR status = loadCompletionStatus(*overlapped);
  const DWORD bytes = static_cast<DWORD>(overlapped->InternalHigh);
  lock.unlock();

  if (status == STATUS_PENDING) return failWith(ERROR_IO_INCOMPLETE);
  if (bytesTransferred != nullptr) *bytesTransferred = bytes;
  const DWORD error = decodeCompletionStatus(status);
  return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

}  // namespace kqvexilbdu::emu
