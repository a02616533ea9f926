#include "win32/emulated/requestPool.h"

#include <atomic>

#include "win32/emulated/events.h"
#include "win32/emulated/platformLock.h"

namespace kqvexilbdu::emu {

namespace {

constexpr ULONG_PTR kStatusCancelled = 0xC0000120u;
constexpr ULONG_PTR kStatusFromWin32 = 0xC0070000u;  // error severity, facility NTWIN32
constexpr ULONG_PTR kStatusCodeMask = 0xFFFF0000u;
constexpr DWORD kErrorNoMessageForStatus = 317;  // ERROR_MR_MID_NOT_FOUND

tRequestSlot requests[kMaxRequests];

bool isReferenced(const tRequestSlot& slot) noexcept {
  return slot.inCall || (slot.pended && !slot.finished) || slot.pins > 0;
}

}  // namespace

ULONG_PTR encodeCompletionStatus(DWORD error) noexcept {
  if (error == ERROR_SUCCESS) return 0;
  if (error == ERROR_OPERATION_ABORTED) return kStatusCancelled;
  return kStatusFromWin32 | (error & 0xFFFFu) | (static_cast<ULONG_PTR>(error >> 16) << 32);
}

DWORD decodeCompletionStatus(ULONG_PTR status) noexcept {
  if (status == 0) return ERROR_SUCCESS;
  if (status == kStatusCancelled) return ERROR_OPERATION_ABORTED;
  if ((status & kStatusCodeMask) == kStatusFromWin32) {
    return static_cast<DWORD>((status & 0xFFFFu) | ((status >> 32) << 16));
  }
  return kErrorNoMessageForStatus;  // no status of ours
}

ULONG_PTR loadCompletionStatus(const OVERLAPPED& overlapped) noexcept {
  // atomic_ref takes no const object; the load writes nothing.
  auto& internal = const_cast<ULONG_PTR&>(overlapped.Internal);
  return std::atomic_ref<ULONG_PTR>(internal).load(std::memory_order_acquire);
}

void storeCompletionStatus(OVERLAPPED& overlapped, ULONG_PTR status) noexcept {
  std::atomic_ref<ULONG_PTR>(overlapped.Internal).store(status, std::memory_order_release);
}

tRequestSlot* allocateRequest() {
  for (auto& slot : requests) {
    if (slot.used) continue;
    const uint32_t generation = slot.generation + 1;
    slot = tRequestSlot{};
    slot.used = true;
    slot.generation = generation == 0 ? 1 : generation;
    return &slot;
  }
  return nullptr;
}

tRequestSlot& requestSlot(size_t index) { return requests[index]; }

void finishRequest(tRequestSlot& slot, DWORD error, DWORD bytes, bool signalEvent) {
  slot.finished = true;
  slot.error = error;
  slot.bytes = bytes;
  if (slot.completesThroughOverlapped) {
    OVERLAPPED& overlapped = *slot.callerOverlapped;
    overlapped.InternalHigh = bytes;
    storeCompletionStatus(overlapped, encodeCompletionStatus(error));
    if (signalEvent) signalEventQuietly(overlapped.hEvent);
  }
  platformChanged().notify_all();
}

void releaseRequestIfDone(tRequestSlot& slot) {
  if (slot.used && !isReferenced(slot)) slot.used = false;
}

bool hasUnfinishedRequest(const OVERLAPPED* overlapped) {
  for (const auto& slot : requests) {
    if (slot.used && !slot.finished && slot.completesThroughOverlapped &&
        slot.callerOverlapped == overlapped) {
      return true;
    }
  }
  return false;
}

}  // namespace kqvexilbdu::emu
