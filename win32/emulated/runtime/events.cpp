#include "win32/emulated/runtime/events.h"

#include <chrono>
#include <cstdint>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

namespace {

constexpr tKindMask kWaitableKinds = kindBit(eObjectKind::kEvent) | kindBit(eObjectKind::kThread);

bool isSignalled(const tHandleSlot& slot) noexcept {
  return slot.kind == eObjectKind::kEvent ? slot.object.event.signalled : slot.object.thread.ended;
}

// A satisfied wait takes the signal of an auto-reset event with it.
void consumeSignal(tHandleSlot& slot) noexcept {
  if (slot.kind == eObjectKind::kEvent && !slot.object.event.manualReset) {
    slot.object.event.signalled = false;
  }
}

bool waitForSignal(tSlotLock& lock, tHandleSlot& slot, DWORD milliseconds) {
  const auto signalled = [&slot] { return isSignalled(slot); };
  if (milliseconds == INFINITE) {
    slot.changed.wait(lock, signalled);
    return true;
  }
  return slot.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
}

void setSignal(tHandleSlot& slot, bool signalled) {
  slot.object.event.signalled = signalled;
  if (signalled) slot.changed.notify_all();
}

BOOL changeEvent(eFunction function, HANDLE event, bool signalled) {
  if (auto fault = countCall(function)) return failWith(*fault);
  const tLockedSlot slot = findHandle(event, kindBit(eObjectKind::kEvent));
  if (!slot) return failWith(ERROR_INVALID_HANDLE);
  setSignal(*slot, signalled);
  return TRUE;
}

}  // namespace

void signalEventQuietly(HANDLE event) {
  const auto value = reinterpret_cast<uintptr_t>(event) & ~static_cast<uintptr_t>(1);
  const tLockedSlot slot =
      peekHandle(reinterpret_cast<HANDLE>(value), kindBit(eObjectKind::kEvent));
  if (slot) setSignal(*slot, true);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
  if (auto fault = countCall(eFunction::CreateEventA)) return failWith<HANDLE>(*fault, nullptr);
  if (name != nullptr) {  // named events are shared between processes: not emulated
    return failWith<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
  }
  HANDLE event = nullptr;
  if (const tLockedSlot slot = createHandle(eObjectKind::kEvent, event)) {
    slot->object.event = tEventObject{manualReset != FALSE, initialState != FALSE};
  }
  setLastError(event != nullptr ? ERROR_SUCCESS : ERROR_NO_SYSTEM_RESOURCES);
  return event;
}

BOOL WINAPI SetEvent(HANDLE event) { return changeEvent(eFunction::SetEvent, event, true); }

BOOL WINAPI ResetEvent(HANDLE event) { return changeEvent(eFunction::ResetEvent, event, false); }

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (auto fault = countCall(eFunction::WaitForSingleObject)) return failWith(*fault, WAIT_FAILED);
  tLockedSlot slot = findHandle(handle, kWaitableKinds);
  if (!slot) return failWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
  // Held while waiting: a handle closed meanwhile keeps its object until the wait ends.
  holdSlot(*slot);
  const bool signalled = waitForSignal(slot.lock(), *slot, milliseconds);
  if (signalled) consumeSignal(*slot);
  releaseSlot(*slot);
  return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace kqvexilbdu::emu
