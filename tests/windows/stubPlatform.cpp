/*
 * Replaces nine imported functions with stubs that answer for one made-up device and hand most
 * other calls to the real functions. Each stub first decides by path, class GUID or handle tag
 * whether the call is its own; if not, it goes through passOn to the address kept in originals,
 * which the redirection must have filled by then. Opened stub handles are entries in two small
 * slot tables, so a later call can tell an open handle from a closed one. Counters and captured
 * text are shared by all stubs and last until reset.
 */
#include "tests/windows/stubPlatform.h"

#include <array>
#include <cstring>
#include <mutex>

// The library's door to Win32: the stubs see the system's declarations as the library
// does, and its layout checks are compiled against the real headers here as well.
#include "win32/win32.h"

namespace kqvexilbdu::test::stub {
namespace {

// The kind is stored in bits 16 to 23 of a stub handle. Its underlying type is pointer-wide, so it
// can be shifted into place without loss.
enum class eKind : uintptr_t { kDevice = 1, kDeviceSet = 2 };
constexpr size_t kSlots = 8;
constexpr uintptr_t kTagMask = 0xFFFF'0000'0000'0000;

std::array<std::atomic<bool>, kSlots> deviceOpen{};
std::array<std::atomic<bool>, kSlots> setOpen{};
tCallCounts callCounts;
std::mutex outputLock;
std::string capturedOutput;

std::atomic<bool>* slotOf(HANDLE handle, eKind kind) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // Takes a handle apart: 0x5AB0'0000'0001'0003 has the tag, kind 1 and index 3, so it leads to
  // deviceOpen[3]. The same value asked for as a device set gives null, as does an index of 8 or
  // more.
  if ((value & kTagMask) != kHandleTag || ((value >> 16) & 0xFF) != static_cast<uintptr_t>(kind)) {
    return nullptr;
  }
  const size_t index = value & 0xFFFF;
  if (index >= kSlots) return nullptr;
  return kind == eKind::kDevice ? &deviceOpen[index] : &setOpen[index];
}

HANDLE openSlot(eKind kind) {
  auto& slots = kind == eKind::kDevice ? deviceOpen : setOpen;
  for (size_t index = 0; index < kSlots; ++index) {
    // The exchange claims a slot in one step: only the caller that gets false back owns it, so two
    // threads cannot receive the same handle. The lowest free slot wins, which means a closed
    // handle's value is soon given out again.
    if (!slots[index].exchange(true)) {
      return reinterpret_cast<HANDLE>(kHandleTag | static_cast<uintptr_t>(kind) << 16 | index);
    }
  }
  return nullptr;
}

// An open stub handle of `kind`, or null with ERROR_INVALID_HANDLE set.
std::atomic<bool>* openStub(HANDLE handle, eKind kind) {
  std::atomic<bool>* slot = slotOf(handle, kind);
  // A handle of the wrong kind and one already closed fail alike, so a second close is reported as
  // an error.
  if (slot == nullptr || !slot->load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return slot;
}

// The real functions, as the redirection found them in the module's slots.
struct tOriginals {
  void* createFile = nullptr;
  void* deviceIoControl = nullptr;
  void* closeHandle = nullptr;
  void* getClassDevs = nullptr;
  void* enumInterfaces = nullptr;
  void* interfaceDetail = nullptr;
  void* destroyList = nullptr;
  void* beginThread = nullptr;
};
tOriginals originals;

// The stored address has no type, so the caller names the function type with decltype and the call
// is made through it. The count comes before the call, and nothing follows that could disturb the
// real function's last error.
template <typename tFunction, typename... tArguments>
auto passOn(void* original, tArguments... arguments) {
  ++callCounts.passedOn;
  return reinterpret_cast<tFunction*>(original)(arguments...);
}

HANDLE WINAPI stubCreateFileA(LPCSTR path, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
  // The nine characters compared are the prefix up to and including the first '#'. kMissingPath
  // shares them, so it is answered here with ERROR_FILE_NOT_FOUND, while an ordinary file name
  // goes to the real function. Null is tested first because strncmp may not be given it.
  if (path == nullptr || std::strncmp(path, R"(\\?\stub#)", 9) != 0) {
    return passOn<decltype(CreateFileA)>(originals.createFile, path, access, share, security,
                                         disposition, flags, templateFile);
  }
  ++callCounts.stubCalls;
  if (_stricmp(path, kDevicePath) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = openSlot(eKind::kDevice);
  if (handle == nullptr) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL WINAPI stubDeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength,
                                LPVOID output, DWORD outputLength, LPDWORD bytesReturned,
                                LPOVERLAPPED overlapped) {
  // Only the tag is tested here, so a closed stub handle stays with the stub and is refused below
  // instead of reaching the real function.
  if (!isStubHandle(device)) {
    return passOn<decltype(DeviceIoControl)>(originals.deviceIoControl, device, code, input,
                                             inputLength, output, outputLength, bytesReturned,
                                             overlapped);
  }
  ++callCounts.stubCalls;
  if (openStub(device, eKind::kDevice) == nullptr) return FALSE;
  if (code != kEchoRequest) {
    SetLastError(code == kFailingRequest ? ERROR_IO_DEVICE : ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // Tested before anything is written, so a refused request leaves the output buffer as it was.
  if (outputLength < inputLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto* in = static_cast<const BYTE*>(input);
  auto* out = static_cast<BYTE*>(output);
  // The bytes 1, 2, 3 come back as 3, 2, 1. Input and output must be separate buffers: in place,
  // 1, 2, 3, 4 would become 4, 3, 3, 4. The caller must also supply bytesReturned, which is
  // written without a test.
  for (DWORD index = 0; index < inputLength; ++index) out[index] = in[inputLength - 1 - index];
  *bytesReturned = inputLength;
  return TRUE;
}

BOOL WINAPI stubCloseHandle(HANDLE object) {
  if (!isStubHandle(object)) {
    const BOOL closed = passOn<decltype(CloseHandle)>(originals.closeHandle, object);
    if (closed) ++callCounts.realClosed;
    return closed;
  }
  ++callCounts.stubCalls;
  // Only device handles close here; a device set handle fails with ERROR_INVALID_HANDLE and stays
  // open until stubSetupDiDestroyDeviceInfoList gets it.
  std::atomic<bool>* slot = openStub(object, eKind::kDevice);
  if (slot == nullptr) return FALSE;
  slot->store(false);
  return TRUE;
}

HDEVINFO WINAPI stubSetupDiGetClassDevsA(const GUID* interfaceClass, PCSTR enumerator, HWND parent,
                                         DWORD flags) {
  if (interfaceClass == nullptr || !IsEqualGUID(*interfaceClass, kInterfaceClass)) {
    return passOn<decltype(SetupDiGetClassDevsA)>(originals.getClassDevs, interfaceClass,
                                                  enumerator, parent, flags);
  }
  ++callCounts.stubCalls;
  HANDLE set = openSlot(eKind::kDeviceSet);
  if (set == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return set;
}

BOOL WINAPI stubSetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                            const GUID* interfaceClass, DWORD index,
                                            PSP_DEVICE_INTERFACE_DATA data) {
  if (!isStubHandle(set)) {
    return passOn<decltype(SetupDiEnumDeviceInterfaces)>(originals.enumInterfaces, set, device,
                                                         interfaceClass, index, data);
  }
  ++callCounts.stubCalls;
  if (openStub(set, eKind::kDeviceSet) == nullptr) return FALSE;
  if (data == nullptr || data->cbSize != sizeof(*data)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Index 0 is the only interface. ERROR_NO_MORE_ITEMS is the error by which an enumerating caller
  // recognises the regular end.
  if (index > 0) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = kInterfaceClass;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = 0;
  return TRUE;
}

BOOL WINAPI stubSetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                 PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                 DWORD detailSize, PDWORD requiredSize,
                                                 PSP_DEVINFO_DATA device) {
  if (!isStubHandle(set)) {
    return passOn<decltype(SetupDiGetDeviceInterfaceDetailA)>(
        originals.interfaceDetail, set, data, detail, detailSize, requiredSize, device);
  }
  ++callCounts.stubCalls;
  if (openStub(set, eKind::kDeviceSet) == nullptr) return FALSE;
  // The path offset is 4 and the path takes 18 bytes with its terminator, so 22 bytes are
  // required. Using sizeof of the structure would count the placeholder character and any padding
  // as well.
  const DWORD required = static_cast<DWORD>(
      offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + sizeof(kDevicePath));
  // Written before the size test, so a caller may ask with a null detail first, learn the size and
  // call again.
  if (requiredSize != nullptr) *requiredSize = required;
  if (detail == nullptr || detailSize < required) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, kDevicePath, sizeof(kDevicePath));
  return TRUE;
}

BOOL WINAPI stubSetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (!isStubHandle(set)) {
    return passOn<decltype(SetupDiDestroyDeviceInfoList)>(originals.destroyList, set);
  }
  ++callCounts.stubCalls;
  std::atomic<bool>* slot = openStub(set, eKind::kDeviceSet);
  if (slot == nullptr) return FALSE;
  slot->store(false);
  return TRUE;
}

// Threads stay real: the stub counts them and starts them with the runtime's function.
uintptr_t __cdecl stubBeginThreadEx(void* security, unsigned stackSize,
                                    _beginthreadex_proc_type start, void* argument, unsigned flags,
                                    unsigned* threadId) {
  // Counted before the start is tried, so a failed start counts too, and each call also raises
  // passedOn.
  ++callCounts.threadsBegun;
  return passOn<decltype(_beginthreadex)>(originals.beginThread, security, stackSize, start,
                                          argument, flags, threadId);
}

void WINAPI stubOutputDebugStringA(LPCSTR text) {
  ++callCounts.stubCalls;
  const std::lock_guard<std::mutex> hold(outputLock);
  capturedOutput += text != nullptr ? text : "";
}

// Each row gives the module, the function, its stub and the place for the original address. The
// debug output row has no such place, because that stub never passes a call on. The array size
// must follow the number of rows.
const std::array<tImportReplacement, 9> table = {{
    {"kernel32.dll", "CreateFileA", replacementAddress(stubCreateFileA), &originals.createFile},
    {"kernel32.dll", "DeviceIoControl", replacementAddress(stubDeviceIoControl),
     &originals.deviceIoControl},
    {"kernel32.dll", "CloseHandle", replacementAddress(stubCloseHandle), &originals.closeHandle},
    {"kernel32.dll", "OutputDebugStringA", replacementAddress(stubOutputDebugStringA)},
    {"setupapi.dll", "SetupDiGetClassDevsA", replacementAddress(stubSetupDiGetClassDevsA),
     &originals.getClassDevs},
    {"setupapi.dll", "SetupDiEnumDeviceInterfaces",
     replacementAddress(stubSetupDiEnumDeviceInterfaces), &originals.enumInterfaces},
    {"setupapi.dll", "SetupDiGetDeviceInterfaceDetailA",
     replacementAddress(stubSetupDiGetDeviceInterfaceDetailA), &originals.interfaceDetail},
    {"setupapi.dll", "SetupDiDestroyDeviceInfoList",
     replacementAddress(stubSetupDiDestroyDeviceInfoList), &originals.destroyList},
    {"msvcrt.dll", "_beginthreadex", replacementAddress(stubBeginThreadEx), &originals.beginThread},
}};

}  // namespace

bool isStubHandle(HANDLE handle) {
  return (reinterpret_cast<uintptr_t>(handle) & kTagMask) == kHandleTag;
}

tCallCounts& counts() { return callCounts; }

const std::string& debugOutput() { return capturedOutput; }

// The atomics cannot be assigned as one structure, so a new counter needs its own line here.
// Handles still held by a test become invalid, and their values may be given out again. The
// originals stay, since the redirection may still be in use.
void reset() {
  callCounts.stubCalls = 0;
  callCounts.passedOn = 0;
  callCounts.realClosed = 0;
  callCounts.threadsBegun = 0;
  for (auto& slot : deviceOpen) slot = false;
  for (auto& slot : setOpen) slot = false;
  const std::lock_guard<std::mutex> hold(outputLock);
  capturedOutput.clear();
}

std::span<const tImportReplacement> redirectionTable() { return table; }

}  // namespace kqvexilbdu::test::stub
