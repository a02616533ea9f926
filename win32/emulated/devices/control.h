// Control interface of the emulated Win32 platform, for tests, the simulated board
// and the command-line tool. Library code never includes this header.
//
// The platform keeps one handle table for every kind of object (device information
// sets, device handles, events, threads) with strict checking: a closed, unknown or
// wrong-kind handle fails with ERROR_INVALID_HANDLE and is counted as a misuse. Every
// emulated function is counted per call, and any of them can be made to fail on its
// Nth call with a chosen Win32 error. All of it is thread-safe.
//
// Emulated handle values carry a tag that no real Windows handle has, so that when the
// emulation is compiled into a Windows program, a handle that is not ours passes
// through to the real function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win32.h"

namespace kqvexilbdu::emu {

// Every function the platform emulates, in one list (X-macro), so that counters,
// fault injection and the name table stay in step.
#define KQVYRBD_EMULATED_FUNCTIONS(X) \
  X(GetLastError)                     \
  X(SetLastError)                     \
  X(OutputDebugStringA)               \
  X(CreateFileA)                      \
  X(CloseHandle)                      \
  X(DeviceIoControl)                  \
  X(ReadFile)                         \
  X(WriteFile)                        \
  X(CancelIoEx)                       \
  X(GetOverlappedResult)              \
  X(CreateEventA)                     \
  X(SetEvent)                         \
  X(ResetEvent)                       \
  X(WaitForSingleObject)              \
  X(DeleteCriticalSection)            \
  X(SetupDiGetClassDevsA)             \
  X(SetupDiEnumDeviceInterfaces)      \
  X(SetupDiGetDeviceInterfaceDetailA) \
  X(SetupDiDestroyDeviceInfoList)     \
  X(_beginthreadex)                   \
  X(_endthreadex)                     \
  X(_vsnprintf_s)

enum class eFunction : unsigned {
#define KQVYRBD_ENUM_ENTRY(name) name,
  KQVYRBD_EMULATED_FUNCTIONS(KQVYRBD_ENUM_ENTRY)
#undef KQVYRBD_ENUM_ENTRY
      kCount
};

const char* functionName(eFunction function);

// ---- counters, faults and handle accounting --------------------------------------

uint64_t callCount(eFunction function);
// Sum of the calls of every function that touches a handle or the system (everything
// but GetLastError, SetLastError and _vsnprintf_s): "made no system call" means this
// did not change.
uint64_t systemCallCount();
void resetCallCounts();

// The nth call of `function` from now on (1 = the very next one) fails with `error`:
// it does nothing, sets the last error and returns the function's failure value (also for
// `error` 0: a system call may fail without an error value).
// `repeat` further calls after it fail the same way. A new fault for a function replaces
// its former one; nth 0 counts as 1. GetLastError, SetLastError, _vsnprintf_s and
// _endthreadex take no faults (the call is ignored); the void functions OutputDebugStringA
// and DeleteCriticalSection only set the last error when they fail.
void injectFault(eFunction function, unsigned nth, DWORD error, unsigned repeat = 0);
// False for the functions that injectFault ignores.
bool takesFaults(eFunction function);
void clearFaults();

// A filter that every counted call of a function taking faults passes after the injected
// faults: a nonzero answer fails the call with that error exactly as an injected fault
// does. The simulation's scripted faults use it (a Win32 error at enumeration) and see each
// enumeration through it. One filter at a time; null removes it. It runs without the
// platform's lock held and must not call emulated functions.
using tCallFilter = DWORD (*)(eFunction function);
void setCallFilter(tCallFilter filter);

size_t openHandleCount();  // handles of every kind not yet closed
// Closes every handle still open, each with the function that closes its kind, and returns
// how many there were: for a test that made a close fail on purpose and has counted what
// that left open. Faults are cleared first, so that every close succeeds.
size_t closeOpenHandles();
size_t handleMisuseCount();  // uses of closed, unknown or wrong-kind handles
void resetHandleMisuseCount();

// Back to a clean platform: devices removed, counters and faults cleared, misuse
// count 0. Handles still open stay open (and counted), so that a test can see a leak.
void resetPlatform();

// ---- debugger output --------------------------------------------------------------

// OutputDebugStringA hands each text to the listener, or drops it when there is none,
// as Windows does when no debugger listens. One listener at a time; texts of several
// threads reach it one after the other, and once setDebugListener has returned the former
// listener is no longer called.
using tDebugListener = void (*)(const char* text, void* context);
void setDebugListener(tDebugListener listener, void* context);

// ---- emulated devices -------------------------------------------------------------

// One I/O request as the emulated device sees it. For DeviceIoControl `code` is the
// I/O control code; for ReadFile and WriteFile it is 0 and only one buffer is set.
struct tIoRequest {
  DWORD code;
  const void* input;
  DWORD inputLength;
  void* output;
  DWORD outputLength;
  DWORD bytesReturned;  // set by the device
  HANDLE handle;        // the emulated handle the request was sent on
  void* platformState;  // the platform's own; devices leave it alone
};

// A request the device left pending: completed later, from any thread, with
// completePendingRequest.
using tPendingToken = uint64_t;

class iEmulatedDevice {
 public:
  virtual ~iEmulatedDevice() = default;

  // CreateFileA on the device's path. ERROR_SUCCESS accepts; any other value refuses
  // the open with that error (ERROR_ACCESS_DENIED, ERROR_BUSY, ...).
  virtual DWORD open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes);
  // The last handle of an open was closed.
  virtual void close();

  // Each returns ERROR_SUCCESS (request complete, bytesReturned set), a Win32 error
  // (request failed), or ERROR_IO_PENDING after it has taken a token with
  // pendRequest. A device may also block here until it is done (a request that the
  // driver keeps), in which case cancel() must make it return.
  virtual DWORD control(tIoRequest& request) = 0;
  virtual DWORD read(tIoRequest& request);
  virtual DWORD write(tIoRequest& request);

  // CancelIoEx reached a request that is in control/read/write or pending. `request` is
  // the very object that control/read/write was given (same address, same
  // platformState). A pending request has already been completed as cancelled when this
  // is called; a request still inside control/read/write should return soon after it.
  // Called at most once per request, never with the platform's lock held; it may come
  // just after control/read/write has returned, so a device must accept a cancel for a
  // request it has already answered.
  virtual void cancel(tIoRequest& request);
};

// Registers a device interface of `interfaceClass` at `path` (compared without regard
// to case, as Windows does). Interfaces are listed in the order of registration. The
// device must outlive its registration and every handle opened on it.
// Returns false when the path is already registered or the registry is full.
bool addDevice(const GUID& interfaceClass, const char* path, iEmulatedDevice& device);
// Removes the interface: later enumerations do not list it, CreateFileA on it fails with
// ERROR_FILE_NOT_FOUND, and requests on handles still open fail with
// ERROR_DEVICE_REMOVED without reaching the device.
bool removeDevice(const char* path);
void removeAllDevices();
size_t deviceCount();
// Blocks until no request is inside `device` (in control, read or write, or being told
// of its cancellation), for a device that is going away once its interface has been
// removed: a request that reaches the platform after the removal fails without entering
// it. Polls, so that a device may end what it holds meanwhile.
void waitUntilNoRequestIsInside(const iEmulatedDevice& device);

// Called by a device inside control/read/write before it returns ERROR_IO_PENDING.
// Returns 0 for a request that is not inside control/read/write. After the call has
// returned, the request object lives on in the platform until the request is completed
// or cancelled, so its input and output pointers stay the caller's buffers.
tPendingToken pendRequest(tIoRequest& request);
// Completes a pending request: the platform copies `replyLength` bytes of `reply` into
// the request's output, records `bytes` and `error` in the caller's OVERLAPPED and signals
// it. Returns ERROR_SUCCESS when delivered, ERROR_OPERATION_ABORTED when the request was
// cancelled or completed in the meantime (nothing is written then), ERROR_INVALID_PARAMETER
// for a token that never was one or for `error` ERROR_IO_PENDING. The reply is copied (at
// most the request's output length) only when `error` is ERROR_SUCCESS.
DWORD completePendingRequest(tPendingToken token, const void* reply, DWORD replyLength, DWORD bytes,
                             DWORD error);
size_t pendingRequestCount();

// ---- devices provided at the first use -------------------------------------------

// The function that registers the devices a process starts with (the simulated boards that
// the environment asks for). The platform calls it once, at its first use: the first
// SetupDiGetClassDevsA or CreateFileA of the process, or provideDevices(), whichever comes
// first; threads that arrive meanwhile wait for it. A provider set after that first use is
// never called. It runs without the platform's lock held and may call addDevice.
using tDeviceProvider = void (*)();
void setDeviceProvider(tDeviceProvider provider);
// Runs the provider now unless the platform has been used already; for a program that
// wants its devices in place before its first library call.
void provideDevices();

// ---- threads ----------------------------------------------------------------------

// The exit code of an emulated thread that has ended (its return value or the code given
// to _endthreadex). False while it runs, or for a handle that is no open thread handle.
bool threadExitCode(HANDLE thread, DWORD& exitCode);

}  // namespace kqvexilbdu::emu
