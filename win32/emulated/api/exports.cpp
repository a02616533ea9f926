// The shared library's exports on hosts that are not Windows: the Win32 names of
// win32api.h, each forwarding to its emulation. Kept apart so that the emulation itself
// also builds into Windows programs, where these names belong to the system.
#include "win32/emulated/api/emulatedApi.h"

#if !defined(_WIN32)

namespace emu = kqvexilbdu::emu;

extern "C" {

DWORD WINAPI GetLastError(void) { return emu::GetLastError(); }
void WINAPI SetLastError(DWORD error) { emu::SetLastError(error); }
void WINAPI OutputDebugStringA(LPCSTR text) { emu::OutputDebugStringA(text); }

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
  return emu::CreateFileA(fileName, desiredAccess, shareMode, securityAttributes,
                          creationDisposition, flagsAndAttributes, templateFile);
}

BOOL WINAPI CloseHandle(HANDLE object) { return emu::CloseHandle(object); }

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
  return emu::DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer,
                              outBufferSize, bytesReturned, overlapped);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  return emu::ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
  return emu::WriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  return emu::CancelIoEx(file, overlapped);
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                BOOL wait) {
  return emu::GetOverlappedResult(file, overlapped, bytesTransferred, wait);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES eventAttributes, BOOL manualReset,
                           BOOL initialState, LPCSTR name) {
  return emu::CreateEventA(eventAttributes, manualReset, initialState, name);
}

BOOL WINAPI SetEvent(HANDLE event) { return emu::SetEvent(event); }
BOOL WINAPI ResetEvent(HANDLE event) { return emu::ResetEvent(event); }

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return emu::WaitForSingleObject(handle, milliseconds);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION criticalSection) {
  emu::DeleteCriticalSection(criticalSection);
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent,
                                     DWORD flags) {
  return emu::SetupDiGetClassDevsA(classGuid, enumerator, parent, flags);
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                        const GUID* interfaceClassGuid, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA deviceInterfaceData) {
  return emu::SetupDiEnumDeviceInterfaces(deviceInfoSet, deviceInfoData, interfaceClassGuid,
                                          memberIndex, deviceInterfaceData);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet,
                                             PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detailData,
                                             DWORD detailDataSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA deviceInfoData) {
  return emu::SetupDiGetDeviceInterfaceDetailA(deviceInfoSet, deviceInterfaceData, detailData,
                                               detailDataSize, requiredSize, deviceInfoData);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
  return emu::SetupDiDestroyDeviceInfoList(deviceInfoSet);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type startAddress,
                         void* argument, unsigned initFlag, unsigned* threadId) {
  return emu::_beginthreadex(security, stackSize, startAddress, argument, initFlag, threadId);
}

// Not noexcept: ending a thread unwinds it to the thread's own start frame.
void _endthreadex(unsigned exitCode) { emu::_endthreadex(exitCode); }

int _vsnprintf_s(char* buffer, size_t sizeOfBuffer, size_t count, const char* format,
                 va_list arguments) {
  return emu::_vsnprintf_s(buffer, sizeOfBuffer, count, format, arguments);
}

}  // extern "C"

#endif
