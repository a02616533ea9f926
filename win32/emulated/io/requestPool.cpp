#include "win32/emulated/io/requestPool.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "win32/emulated/runtime/events.h"

namespace kqvexilbdu::emu {

namespace {

constexpr ULONG_PTR kStatusCancelled = 0xC0000120u;
constexpr ULONG_PTR kStatusFromWin32 = 0xC0070000u;  // error severity, facility NTWIN32
constexpr ULONG_PTR kStatusCodeMask = 0xFFFF0000u;
constexpr DWORD kErrorNoMessageForStatus = 317;  // ERROR_MR_MID_NOT_FOUND

// Each thread starts looking for a free slot in its shard's part of the pool.
constexpr size_t kSlotsPerShard = kMaxRequests / kShardCount;

struct tPool {
  tPool() {
    for (size_t index = 0; index < kMaxRequests; ++index) slots[index].index = index;
  }
  tRequestSlot slots[kMaxRequests];
};

tRequestSlot* pool() {
  static tImmortal<tPool> immortal;
  return immortal.get().slots;
}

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

void tellThroughOverlapped(OVERLAPPED& overlapped, DWORD error, DWORD bytes, bool signalEvent) {
  // Nothing of the OVERLAPPED is read once Internal is written: from then on its caller
  // may reuse it.
  const HANDLE event = overlapped.hEvent;
  overlapped.InternalHigh = bytes;
  storeCompletionStatus(overlapped, encodeCompletionStatus(error));
  if (signalEvent && event != nullptr) signalEventQuietly(event);
}

tRequestSlot* allocateRequest(tRequestLock& lock) {
  const size_t first = threadShard() * kSlotsPerShard;
  for (size_t step = 0; step < kMaxRequests; ++step) {
    tRequestSlot& slot = pool()[(first + step) % kMaxRequests];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    tRequestLock slotLock(slot.mutex);
    if (slot.used.load(std::memory_order_relaxed)) continue;
    const uint32_t generation = slot.generation + 1;
    static_cast<tRequestRecord&>(slot) = tRequestRecord{};
    slot.generation = generation == 0 ? 1 : generation;
    slot.used.store(true, std::memory_order_relaxed);
    lock = std::move(slotLock);
    return &slot;
  }
  return nullptr;
}

tRequestSlot& requestSlot(size_t index) { return pool()[index]; }

tRequestSlot* slotOfRequest(const tIoRequest& request) {
  const auto address = reinterpret_cast<uintptr_t>(request.platformState);
  const auto first = reinterpret_cast<uintptr_t>(pool());
  if (address < first || (address - first) % sizeof(tRequestSlot) != 0) return nullptr;
  const size_t index = (address - first) / sizeof(tRequestSlot);
  return index < kMaxRequests ? &pool()[index] : nullptr;
}

void finishRequest(tRequestSlot& slot, DWORD error, DWORD bytes, bool signalEvent) {
  slot.finished = true;
  slot.error = error;
  slot.bytes = bytes;
  if (slot.completesThroughOverlapped)
    tellThroughOverlapped(*slot.callerOverlapped, error, bytes, signalEvent);
  slot.finishing.notify_all();
}

void releaseRequestIfDone(tRequestSlot& slot) {
  if (slot.used.load(std::memory_order_relaxed) && !isReferenced(slot)) {
    slot.used.store(false, std::memory_order_relaxed);
  }
}

namespace {

bool willComplete(const tRequestSlot& slot, const OVERLAPPED* overlapped) {
  return slot.used.load(std::memory_order_relaxed) && !slot.finished &&
         slot.completesThroughOverlapped && slot.callerOverlapped == overlapped;
}

}  // namespace

namespace {

bool anyRequestInside(const iEmulatedDevice& device) {
  for (size_t index = 0; index < kMaxRequests; ++index) {
    tRequestSlot& slot = pool()[index];
    const tRequestLock lock(slot.mutex);
    if (slot.used.load(std::memory_order_relaxed) && slot.device == &device &&
        (slot.inDevice || slot.pins > 0)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void waitUntilNoRequestIsInside(const iEmulatedDevice& device) {
  while (anyRequestInside(device)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void waitForRequestsOf(const OVERLAPPED* overlapped) {
  for (size_t index = 0; index < kMaxRequests; ++index) {
    tRequestSlot& slot = pool()[index];
    tRequestLock lock(slot.mutex);
    const uint32_t generation = slot.generation;
    slot.finishing.wait(
        lock, [&] { return slot.generation != generation || !willComplete(slot, overlapped); });
  }
}

}  // namespace kqvexilbdu::emu
