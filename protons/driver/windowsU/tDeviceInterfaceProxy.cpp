#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"

#include "status/mapWin32Status.h"
#include "status/statusCodes.h"
#include "trace/trace.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {

namespace {

constexpr DWORD kReadWriteAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr const char kPendingExpression[] = "ASSERT(lastError != ERROR_IO_PENDING)";

HANDLE toHandle(uint64_t value) noexcept { return reinterpret_cast<HANDLE>(value); }
uint64_t fromHandle(HANDLE handle) noexcept { return reinterpret_cast<uint64_t>(handle); }

// The driver is expected to complete every request inside the system call; one that the
// system left pending is a broken assumption of this library, reported as an assertion.
void reportPendingAssertion(int32_t line) {
  tracePrint("[%s|%s|%d] !!!ASSERT!!!\n", kComponentName, kTransportFileName, line);
  const tTraceContext context{kTransportFileName, line, "\n"};
  traceLine(context, "%s", kPendingExpression);
  traceReport(kTraceLevel, context, "%s", "Windows asynchronous I/O is not supported.");
  kTraceSettings.traceAssertHook(context, kPendingExpression);
}

// A pending request still refers to the call's overlapped record, byte count and the
// caller's buffers, so it must not outlive the call: cancel it and wait until the system
// is done with it. One that completed in the end keeps the pending warning and its byte
// count; one that did not (cancelled, or failed) reports its own error.
void settlePendingRequest(HANDLE handle, OVERLAPPED& overlapped, DWORD& bytes,
                          tStatusRecord& record) {
  CancelIoEx(handle, &overlapped);  // fails when the request has completed meanwhile
  // The wait has no limit, also when the cancel failed and the driver keeps the request:
  // until the request has ended, the driver may still write the caller's buffers and this
  // call's overlapped record and byte count, so returning earlier would hand the caller
  // buffers that are still in use and leave the driver writing into a stack frame that is
  // gone. Without an event in the overlapped record the wait is on the handle itself,
  // which another request on the same handle (a held one) can signal: wait until this
  // request is no longer pending.
  BOOL completed = FALSE;
  do {
    completed = GetOverlappedResult(handle, &overlapped, &bytes, TRUE);
  } while (overlapped.Internal == STATUS_PENDING);
  if (completed) {
    KQVYRBD_MAP_WIN32(ERROR_IO_PENDING, record, kTransportFileName);
  } else {
    KQVYRBD_MAP_FAILED_CALL(GetLastError(), record, kTransportFileName);
  }
}

// The steps that ioctl, read and write share. `issue(overlapped, bytes)` makes the one
// system call of the operation and returns its result.
template <typename tIssue>
uint32_t sendRequest(HANDLE handle, tStatusRecord& record, tIssue issue) {
  OVERLAPPED overlapped{};  // no event, offset 0: every request is used synchronously
  DWORD bytes = 0;
  if (record.holdsError()) return 0;
  if (issue(overlapped, bytes)) return bytes;

  const DWORD lastError = GetLastError();
  if (lastError != ERROR_IO_PENDING) {
    KQVYRBD_MAP_FAILED_CALL(lastError, record, kTransportFileName);
    return bytes;
  }
  reportPendingAssertion(__LINE__);
  settlePendingRequest(handle, overlapped, bytes, record);
  return bytes;
}

// The worker's record starts out as a fresh one, of the size its owner gave it.
void resetWorkerStatus(tStatusRecord& status) noexcept {
  status.code = kOrvoStatusSuccess;
  if (!status.isFullSize()) return;
  status.component[0] = '\0';
  status.file[0] = '\0';
  status.line = 0;
  status.extra[0] = 0;
}

// Sends the hold request. The driver writes the held value and sets the done event
// itself; when the request fails, the worker sets the event so that the starting call
// does not wait forever. The event stays open until the worker has ended.
unsigned WINAPI runHoldRequest(void* argument) {
  auto& request = *static_cast<tThreadedRequest*>(argument);
  request.interface->ioctl(kHoldRequestCode, &request.holdInput, sizeof(request.holdInput), nullptr,
                           0, request.status);
  if (request.status.holdsError()) SetEvent(toHandle(request.holdInput.doneEvent));
  return 0;
}

// Closes what the starting call made for a request; the worker must have ended.
void closeWorkerHandles(tThreadedRequest& request) noexcept {
  if (request.thread != nullptr) CloseHandle(request.thread);
  if (request.holdInput.doneEvent != 0) CloseHandle(toHandle(request.holdInput.doneEvent));
  request.thread = nullptr;
  request.holdInput.doneEvent = 0;
}

}  // namespace

tDeviceInterfaceProxy::tDeviceInterfaceProxy() noexcept : handle_(INVALID_HANDLE_VALUE) {}

tDeviceInterfaceProxy::~tDeviceInterfaceProxy() { closeHandle(); }

bool tDeviceInterfaceProxy::isOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

void tDeviceInterfaceProxy::open(const char* path, tStatusRecord& record) {
  if (record.holdsError()) return;
  closeHandle();  // never lose an open handle
  handle_ = CreateFileA(path, kReadWriteAccess, kShareReadWrite, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    KQVYRBD_MAP_FAILED_CALL(GetLastError(), record, kTransportFileName);
  }
  traceDebug(kTraceLevel, "Opening \"%s\". status: %d", path, record.code);
}

void tDeviceInterfaceProxy::open(const tDeviceInterfacePath& path, tStatusRecord& record) {
  open(path.text, record);
}

void tDeviceInterfaceProxy::close() { closeHandle(); }

void tDeviceInterfaceProxy::closeHandle() noexcept {
  if (!isOpen()) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

uint32_t tDeviceInterfaceProxy::ioctl(uint32_t requestCode, const void* input, uint32_t inputLength,
                                      void* output, uint32_t outputLength, tStatusRecord& record) {
  return sendRequest(handle_, record, [&](OVERLAPPED& overlapped, DWORD& bytes) {
    return DeviceIoControl(handle_, requestCode, const_cast<void*>(input), inputLength, output,
                           outputLength, &bytes, &overlapped);
  });
}

uint32_t tDeviceInterfaceProxy::read(void* buffer, uint32_t length, tStatusRecord& record) {
  return sendRequest(handle_, record, [&](OVERLAPPED& overlapped, DWORD& bytes) {
    return ReadFile(handle_, buffer, length, &bytes, &overlapped);
  });
}

uint32_t tDeviceInterfaceProxy::write(const void* buffer, uint32_t length, tStatusRecord& record) {
  return sendRequest(handle_, record, [&](OVERLAPPED& overlapped, DWORD& bytes) {
    return WriteFile(handle_, buffer, length, &bytes, &overlapped);
  });
}

uint64_t tDeviceInterfaceProxy::startThreadedRequest(uint16_t argument16, uint32_t argument32,
                                                     uint8_t argument8, tThreadedRequest& request,
                                                     tStatusRecord& record) {
  if (record.holdsError()) return 0;
  uint64_t result = 0;  // the driver writes the held value here before it sets the event

  request.interface = this;
  resetWorkerStatus(request.status);
  request.holdInput.resultAddress = reinterpret_cast<uint64_t>(&result);
  request.holdInput.argument32 = argument32;
  request.holdInput.argument16 = argument16;
  request.holdInput.argument8 = argument8;

  const HANDLE doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (doneEvent == nullptr) {
    KQVYRBD_MAP_FAILED_CALL(GetLastError(), record, kTransportFileName);
    return 0;
  }
  request.holdInput.doneEvent = fromHandle(doneEvent);

  request.thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, runHoldRequest, &request, 0, nullptr));
  if (request.thread == nullptr) {
    KQVYRBD_MAP_FAILED_CALL(GetLastError(), record, kTransportFileName);
    closeWorkerHandles(request);
    return 0;
  }

  WaitForSingleObject(doneEvent, INFINITE);
  request.holdValue = result;
  if (request.holdValue == 0) {  // the hold failed: its worker has nothing left to do
    WaitForSingleObject(request.thread, INFINITE);
    closeWorkerHandles(request);
    record.mergeRecord(request.status);
  }
  return request.holdValue;
}

void tDeviceInterfaceProxy::finishThreadedRequest(tThreadedRequest& request) {
  if (request.holdValue == 0) return;
  tStatusRecord releaseStatus;
  uint64_t heldValue = request.holdValue;

  ioctl(kReleaseRequestCode, &heldValue, sizeof(heldValue), nullptr, 0, releaseStatus);
  if (releaseStatus.holdsError()) {
    // The driver still holds the request, and its worker still uses this transport and
    // the request's record: end the hold by cancelling it before waiting for the worker.
    CancelIoEx(handle_, nullptr);
  }
  WaitForSingleObject(request.thread, INFINITE);
  closeWorkerHandles(request);
  request.holdValue = 0;
}

}  // namespace kqvexilbdu::nKQORVO000
