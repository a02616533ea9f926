#include "tests/windows/emulatedImports.h"

#include <cstring>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/win32.h"

namespace kqvexilbdu::test {
namespace {

namespace emu = kqvexilbdu::emu;
using emu::eFunction;

// The board driver's device interface class: its sets are the emulation's.
constexpr GUID kBoardInterfaceClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};

// The functions the module's slots held, written by the redirection.
struct tOriginals {
  void* getLastError = nullptr;
  void* createFile = nullptr;
  void* closeHandle = nullptr;
  void* deviceIoControl = nullptr;
  void* readFile = nullptr;
  void* writeFile = nullptr;
  void* cancelIo = nullptr;
  void* overlappedResult = nullptr;
  void* createEvent = nullptr;
  void* setEvent = nullptr;
  void* resetEvent = nullptr;
  void* waitForObject = nullptr;
  void* getClassDevs = nullptr;
  void* enumInterfaces = nullptr;
  void* interfaceDetail = nullptr;
  void* destroyList = nullptr;
  void* beginThread = nullptr;
  void* endThread = nullptr;
  void* formatBounded = nullptr;
};
tOriginals originals;

// Hands a call to the system's function, counted as an emulated call is; a fault due for
// `function` fails it with `failure` and the fault's error instead.
template <typename tFunction, typename tResult, typename... tArguments>
tResult passOn(eFunction function, tResult failure, void* original, tArguments... arguments) {
  if (const auto fault = emu::countCall(function)) {
    SetLastError(*fault);
    return failure;
  }
  return reinterpret_cast<tFunction*>(original)(arguments...);
}

bool isDeviceInterfacePath(LPCSTR path) {
  return path == nullptr || std::strncmp(path, R"(\\?\)", 4) == 0;
}

DWORD WINAPI redirectedGetLastError(void) {
  const DWORD error = reinterpret_cast<decltype(::GetLastError)*>(originals.getLastError)();
  emu::countCall(eFunction::GetLastError);
  SetLastError(error);  // counting must leave the thread's last error as it was
  return error;
}

HANDLE WINAPI redirectedCreateFileA(LPCSTR path, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE templateFile) {
  if (isDeviceInterfacePath(path)) {
    return emu::CreateFileA(path, access, share, security, disposition, flags, templateFile);
  }
  return passOn<decltype(::CreateFileA)>(eFunction::CreateFileA, INVALID_HANDLE_VALUE,
                                         originals.createFile, path, access, share, security,
                                         disposition, flags, templateFile);
}

BOOL WINAPI redirectedCloseHandle(HANDLE object) {
  if (emu::isEmulatedHandle(object)) return emu::CloseHandle(object);
  return passOn<decltype(::CloseHandle)>(eFunction::CloseHandle, FALSE, originals.closeHandle,
                                         object);
}

BOOL WINAPI redirectedDeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength,
                                      LPVOID output, DWORD outputLength, LPDWORD bytes,
                                      LPOVERLAPPED overlapped) {
  if (emu::isEmulatedHandle(device)) {
    return emu::DeviceIoControl(device, code, input, inputLength, output, outputLength, bytes,
                                overlapped);
  }
  return passOn<decltype(::DeviceIoControl)>(eFunction::DeviceIoControl, FALSE,
                                             originals.deviceIoControl, device, code, input,
                                             inputLength, output, outputLength, bytes, overlapped);
}

BOOL WINAPI redirectedReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD bytes,
                               LPOVERLAPPED overlapped) {
  if (emu::isEmulatedHandle(file)) return emu::ReadFile(file, buffer, length, bytes, overlapped);
  return passOn<decltype(::ReadFile)>(eFunction::ReadFile, FALSE, originals.readFile, file, buffer,
                                      length, bytes, overlapped);
}

BOOL WINAPI redirectedWriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD bytes,
                                LPOVERLAPPED overlapped) {
  if (emu::isEmulatedHandle(file)) return emu::WriteFile(file, buffer, length, bytes, overlapped);
  return passOn<decltype(::WriteFile)>(eFunction::WriteFile, FALSE, originals.writeFile, file,
                                       buffer, length, bytes, overlapped);
}

BOOL WINAPI redirectedCancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  if (emu::isEmulatedHandle(file)) return emu::CancelIoEx(file, overlapped);
  return passOn<decltype(::CancelIoEx)>(eFunction::CancelIoEx, FALSE, originals.cancelIo, file,
                                        overlapped);
}

BOOL WINAPI redirectedGetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytes,
                                          BOOL wait) {
  if (emu::isEmulatedHandle(file)) return emu::GetOverlappedResult(file, overlapped, bytes, wait);
  return passOn<decltype(::GetOverlappedResult)>(eFunction::GetOverlappedResult, FALSE,
                                                 originals.overlappedResult, file, overlapped,
                                                 bytes, wait);
}

// Named events are shared between processes, which only the system can do.
HANDLE WINAPI redirectedCreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                                     BOOL initialState, LPCSTR name) {
  if (name == nullptr) return emu::CreateEventA(security, manualReset, initialState, name);
  return passOn<decltype(::CreateEventA)>(eFunction::CreateEventA, HANDLE{nullptr},
                                          originals.createEvent, security, manualReset,
                                          initialState, name);
}

BOOL WINAPI redirectedSetEvent(HANDLE event) {
  if (emu::isEmulatedHandle(event)) return emu::SetEvent(event);
  return passOn<decltype(::SetEvent)>(eFunction::SetEvent, FALSE, originals.setEvent, event);
}

BOOL WINAPI redirectedResetEvent(HANDLE event) {
  if (emu::isEmulatedHandle(event)) return emu::ResetEvent(event);
  return passOn<decltype(::ResetEvent)>(eFunction::ResetEvent, FALSE, originals.resetEvent, event);
}

DWORD WINAPI redirectedWaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (emu::isEmulatedHandle(object)) return emu::WaitForSingleObject(object, milliseconds);
  return passOn<decltype(::WaitForSingleObject)>(eFunction::WaitForSingleObject, WAIT_FAILED,
                                                 originals.waitForObject, object, milliseconds);
}

HDEVINFO WINAPI redirectedSetupDiGetClassDevsA(const GUID* interfaceClass, PCSTR enumerator,
                                               HWND parent, DWORD flags) {
  if (interfaceClass != nullptr && IsEqualGUID(*interfaceClass, kBoardInterfaceClass)) {
    return emu::SetupDiGetClassDevsA(interfaceClass, enumerator, parent, flags);
  }
  return passOn<decltype(::SetupDiGetClassDevsA)>(eFunction::SetupDiGetClassDevsA,
                                                  INVALID_HANDLE_VALUE, originals.getClassDevs,
                                                  interfaceClass, enumerator, parent, flags);
}

BOOL WINAPI redirectedSetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                                  const GUID* interfaceClass, DWORD index,
                                                  PSP_DEVICE_INTERFACE_DATA data) {
  if (emu::isEmulatedHandle(set)) {
    return emu::SetupDiEnumDeviceInterfaces(set, device, interfaceClass, index, data);
  }
  return passOn<decltype(::SetupDiEnumDeviceInterfaces)>(eFunction::SetupDiEnumDeviceInterfaces,
                                                         FALSE, originals.enumInterfaces, set,
                                                         device, interfaceClass, index, data);
}

BOOL WINAPI redirectedSetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                       PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                       DWORD detailSize, PDWORD requiredSize,
                                                       PSP_DEVINFO_DATA device) {
  if (emu::isEmulatedHandle(set)) {
    return emu::SetupDiGetDeviceInterfaceDetailA(set, data, detail, detailSize, requiredSize,
                                                 device);
  }
  return passOn<decltype(::SetupDiGetDeviceInterfaceDetailA)>(
      eFunction::SetupDiGetDeviceInterfaceDetailA, FALSE, originals.interfaceDetail, set, data,
      detail, detailSize, requiredSize, device);
}

BOOL WINAPI redirectedSetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (emu::isEmulatedHandle(set)) return emu::SetupDiDestroyDeviceInfoList(set);
  return passOn<decltype(::SetupDiDestroyDeviceInfoList)>(eFunction::SetupDiDestroyDeviceInfoList,
                                                          FALSE, originals.destroyList, set);
}

uintptr_t __cdecl redirectedBeginThreadEx(void* security, unsigned stackSize,
                                          _beginthreadex_proc_type start, void* argument,
                                          unsigned flags, unsigned* threadId) {
  return passOn<decltype(::_beginthreadex)>(eFunction::_beginthreadex, uintptr_t{0},
                                            originals.beginThread, security, stackSize, start,
                                            argument, flags, threadId);
}

void __cdecl redirectedEndThreadEx(unsigned exitCode) {
  emu::countCall(eFunction::_endthreadex);
  reinterpret_cast<decltype(::_endthreadex)*>(originals.endThread)(exitCode);
}

// The runtime's own formatter does the work: its format rules are the ones the module
// ships with. (The C++ headers overload the name, hence the type spelt out.)
using tFormatBounded = int __cdecl(char*, size_t, size_t, const char*, va_list);

int __cdecl redirectedVsnprintfS(char* buffer, size_t size, size_t count, const char* format,
                                 va_list arguments) {
  emu::countCall(eFunction::_vsnprintf_s);
  return reinterpret_cast<tFormatBounded*>(originals.formatBounded)(buffer, size, count, format,
                                                                    arguments);
}

constexpr char kKernel32[] = "kernel32.dll";
constexpr char kSetupApi[] = "setupapi.dll";
constexpr char kRuntime[] = "msvcrt.dll";

const tImportReplacement kTable[] = {
    {kKernel32, "GetLastError", replacementAddress(redirectedGetLastError),
     &originals.getLastError},
    {kKernel32, "OutputDebugStringA", replacementAddress(emu::OutputDebugStringA)},
    {kKernel32, "CreateFileA", replacementAddress(redirectedCreateFileA), &originals.createFile},
    {kKernel32, "CloseHandle", replacementAddress(redirectedCloseHandle), &originals.closeHandle},
    {kKernel32, "DeviceIoControl", replacementAddress(redirectedDeviceIoControl),
     &originals.deviceIoControl},
    {kKernel32, "ReadFile", replacementAddress(redirectedReadFile), &originals.readFile},
    {kKernel32, "WriteFile", replacementAddress(redirectedWriteFile), &originals.writeFile},
    {kKernel32, "CancelIoEx", replacementAddress(redirectedCancelIoEx), &originals.cancelIo},
    {kKernel32, "GetOverlappedResult", replacementAddress(redirectedGetOverlappedResult),
     &originals.overlappedResult},
    {kKernel32, "CreateEventA", replacementAddress(redirectedCreateEventA), &originals.createEvent},
    {kKernel32, "SetEvent", replacementAddress(redirectedSetEvent), &originals.setEvent},
    {kKernel32, "ResetEvent", replacementAddress(redirectedResetEvent), &originals.resetEvent},
    {kKernel32, "WaitForSingleObject", replacementAddress(redirectedWaitForSingleObject),
     &originals.waitForObject},
    {kSetupApi, "SetupDiGetClassDevsA", replacementAddress(redirectedSetupDiGetClassDevsA),
     &originals.getClassDevs},
    {kSetupApi, "SetupDiEnumDeviceInterfaces",
     replacementAddress(redirectedSetupDiEnumDeviceInterfaces), &originals.enumInterfaces},
    {kSetupApi, "SetupDiGetDeviceInterfaceDetailA",
     replacementAddress(redirectedSetupDiGetDeviceInterfaceDetailA), &originals.interfaceDetail},
    {kSetupApi, "SetupDiDestroyDeviceInfoList",
     replacementAddress(redirectedSetupDiDestroyDeviceInfoList), &originals.destroyList},
    {kRuntime, "_beginthreadex", replacementAddress(redirectedBeginThreadEx),
     &originals.beginThread},
    {kRuntime, "_endthreadex", replacementAddress(redirectedEndThreadEx), &originals.endThread},
    {kRuntime, "_vsnprintf_s", replacementAddress(redirectedVsnprintfS), &originals.formatBounded},
};

}  // namespace

std::span<const tImportReplacement> emulatedPlatformImports() { return kTable; }

}  // namespace kqvexilbdu::test
