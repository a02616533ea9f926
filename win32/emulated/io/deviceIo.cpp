// DeviceIoControl, ReadFile and WriteFile: one request each, handed to the device behind
// the handle.
#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"
#include "win32/emulated/io/requestPool.h"
#include "win32/emulated/runtime/events.h"

namespace kqvexilbdu::emu {

namespace {

enum class eDeviceMethod { kControl, kRead, kWrite };

struct tOutcome {
  DWORD error;  // ERROR_IO_PENDING: the caller learns the result through its OVERLAPPED
  DWORD bytes;
};

DWORD callDevice(iEmulatedDevice& device, eDeviceMethod method, tIoRequest& request) {
  switch (method) {
    case eDeviceMethod::kRead:
      return device.read(request);
    case eDeviceMethod::kWrite:
      return device.write(request);
    case eDeviceMethod::kControl:
      break;
  }
  return device.control(request);
}

// The device answered at once. An overlapped caller is told in its OVERLAPPED as well,
// and its event is set on success, as Windows does for a request that completes at once.
tOutcome answered(tRequestSlot& slot, DWORD error) {
  const DWORD bytes = error == ERROR_SUCCESS ? slot.request.bytesReturned : 0;
  slot.finished = true;
  slot.error = error;
  slot.bytes = bytes;
  if (slot.completesThroughOverlapped) {
    tellThroughOverlapped(*slot.callerOverlapped, error, bytes, error == ERROR_SUCCESS);
    slot.finishing.notify_all();
  }
  return tOutcome{error, bytes};
}

// The device left the request pending (with or without a token: one it returned
// ERROR_IO_PENDING for untaken can still be cancelled). An overlapped caller returns at
// once; any other caller waits for the completion, as the system waits on a handle that
// is not overlapped. A device that pended and then returned a result anyway has finished
// the request with that result, unless it was completed or cancelled meanwhile.
tOutcome settlePended(tRequestLock& lock, tRequestSlot& slot, DWORD result) {
  if (!slot.pended) {
    slot.pended = true;
    if (slot.cancelRequested) finishRequest(slot, ERROR_OPERATION_ABORTED, 0, true);
  }
  if (result != ERROR_IO_PENDING) {
    if (!slot.finished) {
      finishRequest(slot, result, result == ERROR_SUCCESS ? slot.request.bytesReturned : 0,
                    result == ERROR_SUCCESS);
    }
    return tOutcome{slot.error, slot.bytes};
  }
  if (slot.completesThroughOverlapped) return tOutcome{ERROR_IO_PENDING, 0};
  slot.finishing.wait(lock, [&slot] { return slot.finished; });
  return tOutcome{slot.error, slot.bytes};
}

// The device behind an open device file, its registration, and whether the file was
// opened for overlapped I/O; null when the handle is none or its device has been removed.
iEmulatedDevice* deviceOf(HANDLE handle, const tRegisteredInterface*& registration,
                          bool& overlappedFile, DWORD& error) {
  // What an open device file names stays as it is until its close.
  tDeviceFileObject file{};
  error = ERROR_INVALID_HANDLE;
  if (!readOpenHandle(handle, eObjectKind::kDeviceFile,
                      [&file](const tHandleObject& object) { file = object.file; })) {
    return nullptr;
  }
  overlappedFile = file.overlapped;
  // The open file holds its registration, so its index names it until the close.
  const tRegisteredInterface& entry = registeredInterface(file.interfaceIndex);
  registration = &entry;
  error = ERROR_DEVICE_REMOVED;
  return entry.present.load(std::memory_order_relaxed) ? entry.device : nullptr;
}

tOutcome dispatch(HANDLE handle, eDeviceMethod method, const tIoRequest& shape,
                  LPOVERLAPPED overlapped) {
  const tRegisteredInterface* registration = nullptr;
  bool overlappedFile = false;
  DWORD error = ERROR_SUCCESS;
  iEmulatedDevice* device = deviceOf(handle, registration, overlappedFile, error);
  if (device == nullptr) return tOutcome{error, 0};
  tRequestLock lock;
  tRequestSlot* slot = allocateRequest(lock);
  if (slot == nullptr) return tOutcome{ERROR_NO_SYSTEM_RESOURCES, 0};

  slot->request = shape;
  slot->request.handle = handle;
  slot->request.platformState = slot;
  slot->device = device;
  slot->callerOverlapped = overlapped;
  slot->completesThroughOverlapped = overlappedFile && overlapped != nullptr;
  slot->inCall = true;
  slot->inDevice = true;
  lock.unlock();
  // The interface is looked at again once the slot says the request is inside: a device
  // that went away meanwhile is either seen gone here or sees this request in
  // waitUntilNoRequestIsInside, which it calls after the removal.
  if (!registration->present.load(std::memory_order_acquire)) {
    lock.lock();
    slot->inDevice = false;
    slot->inCall = false;
    releaseRequestIfDone(*slot);
    return tOutcome{ERROR_DEVICE_REMOVED, 0};
  }
  if (slot->completesThroughOverlapped) storeCompletionStatus(*overlapped, STATUS_PENDING);

  const DWORD result = callDevice(*device, method, slot->request);

  lock.lock();
  slot->inDevice = false;
  const tOutcome outcome = (slot->pended || result == ERROR_IO_PENDING)
                               ? settlePended(lock, *slot, result)
                               : answered(*slot, result);
  slot->inCall = false;
  releaseRequestIfDone(*slot);
  return outcome;
}

BOOL report(const tOutcome& outcome, LPDWORD bytes) {
  if (outcome.error == ERROR_SUCCESS) {
    if (bytes != nullptr) *bytes = outcome.bytes;
    return TRUE;
  }
  return failWith(outcome.error);
}

BOOL issue(eFunction function, HANDLE handle, eDeviceMethod method, const tIoRequest& shape,
           LPDWORD bytes, LPOVERLAPPED overlapped) {
  if (auto fault = countCall(function)) return failWith(*fault);
  if (bytes != nullptr) *bytes = 0;  // before any work, as ReadFile documents
  return report(dispatch(handle, method, shape, overlapped), bytes);
}

}  // namespace

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
  const tIoRequest shape{ioControlCode, inBuffer, inBufferSize, outBuffer,
                         outBufferSize, 0,        nullptr,      nullptr};
  return issue(eFunction::DeviceIoControl, device, eDeviceMethod::kControl, shape, bytesReturned,
               overlapped);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  const tIoRequest shape{0, nullptr, 0, buffer, bytesToRead, 0, nullptr, nullptr};
  return issue(eFunction::ReadFile, file, eDeviceMethod::kRead, shape, bytesRead, overlapped);
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
  const tIoRequest shape{0, buffer, bytesToWrite, nullptr, 0, 0, nullptr, nullptr};
  return issue(eFunction::WriteFile, file, eDeviceMethod::kWrite, shape, bytesWritten, overlapped);
}

}  // namespace kqvexilbdu::emu
