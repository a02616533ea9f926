/*
 * Makes short, self-contained rounds of Win32 calls and turns their outcome into a return value.
 * The device, interface and thread functions each acquire their handles, use them and close them
 * before returning, and keep nothing for the next call. They carry one result variable through the
 * cleanup: a failed close is reported only if nothing failed earlier, so the first error survives.
 * The only state that outlives a call is a static guard object, which works at load and unload.
 */
#include "tests/windows/standin/standin.h"

#include <process.h>
#include <setupapi.h>
#include <stdarg.h>
#include <stdio.h>

namespace {

// A static object with a destructor, as the shipped library has: the runtime registers
// its destructor at load and runs it at unload, which pulls in the same runtime imports.
class tUnloadGuard {
 public:
  tUnloadGuard() noexcept { InitializeCriticalSection(&lock_); }
  ~tUnloadGuard() { DeleteCriticalSection(&lock_); }
  tUnloadGuard(const tUnloadGuard&) = delete;
  tUnloadGuard& operator=(const tUnloadGuard&) = delete;

 private:
  CRITICAL_SECTION lock_;
};

tUnloadGuard unloadGuard;

// Call this directly after the failed function, since a further system call may overwrite the last
// error. The fallback keeps a failure that set no error from being returned as ERROR_SUCCESS.
DWORD lastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

struct tThreadStart {
  HANDLE done;
  unsigned exitCode;
};

unsigned __stdcall threadMain(void* argument) {
  const auto* start = static_cast<const tThreadStart*>(argument);
  // The argument lies on the stack of standin_runThread and is read once more after this signal,
  // which is why the starter waits for the thread handle too and not just for the event.
  SetEvent(start->done);
  _endthreadex(start->exitCode);
  return start->exitCode;  // not reached
}

void copyBounded(char* target, DWORD capacity, const char* source) {
  DWORD length = 0;
  // One byte is kept for the terminator: capacity 4 and "abcdef" give "abc". The capacity must be
  // at least 1, because the terminator is written even when nothing is copied; the caller tests
  // for that.
  while (length + 1 < capacity && source[length] != '\0') {
    target[length] = source[length];
    ++length;
  }
  target[length] = '\0';
}

int formatLine(char* buffer, size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = _vsnprintf_s(buffer, capacity, _TRUNCATE, format, arguments);
  va_end(arguments);
  return written;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

extern "C" DWORD standin_controlDevice(const char* path, DWORD code, const void* input,
                                       DWORD inputLength, void* output, DWORD outputLength,
                                       DWORD* bytesReturned) {
  HANDLE device =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return lastErrorOr(ERROR_GEN_FAILURE);
  DWORD result = ERROR_SUCCESS;
  if (!DeviceIoControl(device, code, const_cast<void*>(input), inputLength, output, outputLength,
                       bytesReturned, nullptr)) {
    result = lastErrorOr(ERROR_GEN_FAILURE);
  }
  if (!CloseHandle(device) && result == ERROR_SUCCESS) result = lastErrorOr(ERROR_GEN_FAILURE);
  return result;
}

extern "C" DWORD standin_listInterfaces(const GUID* interfaceClass, char* path, DWORD pathCapacity,
                                        DWORD* count) {
  *count = 0;
  if (pathCapacity > 0) path[0] = '\0';
  HDEVINFO set =
      SetupDiGetClassDevsA(interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return lastErrorOr(ERROR_GEN_FAILURE);

  DWORD result = ERROR_SUCCESS;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD index = 0;; ++index) {
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, interfaceClass, index, &data)) {
      const DWORD error = GetLastError();
      // Running out of items is the normal end of the loop; any other error becomes the result,
      // with the interfaces counted so far left in *count.
      if (error != ERROR_NO_MORE_ITEMS) result = error;
      break;
    }
    if (index == 0 && pathCapacity > 0) {
      alignas(8) char storage[512];
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage);
      // The size of the fixed structure goes here, not that of the storage, which is passed
      // separately. A path too long for the 512 bytes makes the call fail, and the first interface
      // is then not counted.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      DWORD required = 0;
      if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof(storage), &required,
                                            nullptr)) {
        result = lastErrorOr(ERROR_GEN_FAILURE);
        break;
      }
      copyBounded(path, pathCapacity, detail->DevicePath);
    }
    ++*count;
  }
  if (!SetupDiDestroyDeviceInfoList(set) && result == ERROR_SUCCESS) {
    result = lastErrorOr(ERROR_GEN_FAILURE);
  }
  return result;
}

extern "C" DWORD standin_runThread(unsigned exitCode, DWORD* threadExitCode) {
  tThreadStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), exitCode};
  if (start.done == nullptr) return lastErrorOr(ERROR_GEN_FAILURE);
  DWORD result = ERROR_SUCCESS;
  const uintptr_t started = _beginthreadex(nullptr, 0, threadMain, &start, 0, nullptr);
  if (started == 0) {
    // _beginthreadex reports its failure through errno, so the last error is not consulted here.
    result = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    const auto thread = reinterpret_cast<HANDLE>(started);
    // The order matters: the exit code is final only once the thread handle is signalled; before
    // that GetExitCodeThread would read STILL_ACTIVE. The event is manual-reset, so a signal set
    // before this wait begins is not lost.
    if (WaitForSingleObject(start.done, INFINITE) != WAIT_OBJECT_0 ||
        WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeThread(thread, threadExitCode)) {
      result = lastErrorOr(ERROR_GEN_FAILURE);
    }
    if (!CloseHandle(thread) && result == ERROR_SUCCESS) result = lastErrorOr(ERROR_GEN_FAILURE);
  }
  if (!CloseHandle(start.done) && result == ERROR_SUCCESS) result = lastErrorOr(ERROR_GEN_FAILURE);
  return result;
}

extern "C" int standin_traceValue(const char* label, unsigned value) {
  char line[64];
  // The label "x" and the value 5 give "x = 5\n" and return 6. A longer text is cut to 63
  // characters, losing its newline, and returns -1, but is still terminated and sent.
  const int written = formatLine(line, sizeof(line), "%s = %u\n", label, value);
  OutputDebugStringA(line);
  return written;
}
