// Opening and closing handles: CreateFileA on a device path, CloseHandle on any kind that
// Windows closes with it.
#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

namespace {

// A device information set is SetupAPI's, freed only by SetupDiDestroyDeviceInfoList.
constexpr tKindMask kClosableKinds = kindBit(eObjectKind::kDeviceFile) |
                                     kindBit(eObjectKind::kEvent) | kindBit(eObjectKind::kThread);

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD, DWORD flagsAndAttributes, HANDLE) {
  provideDevices();
  if (auto fault = countCall(eFunction::CreateFileA)) return failWith(*fault, INVALID_HANDLE_VALUE);
  if (fileName == nullptr) return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

  tInterfaceIndex index = 0;
  iEmulatedDevice* device = nullptr;
  {
    const tRegistryReader reader;
    if (!findPresentInterface(fileName, index)) {
      return failWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    holdInterface(reader, index);
    device = registeredInterface(index).device;
  }
  // The handle is reserved before the device is asked, so that a full table never makes
  // the device see an open without its close.
  HANDLE file = nullptr;
  tHandleSlot* reserved = reserveHandle(eObjectKind::kDeviceFile, file);
  if (reserved == nullptr) {
    releaseInterface(index);
    return failWith(ERROR_NO_SYSTEM_RESOURCES, INVALID_HANDLE_VALUE);
  }
  reserved->object.file =
      tDeviceFileObject{index, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0};

  const DWORD refused = device->open(desiredAccess, shareMode, flagsAndAttributes);

  if (refused != ERROR_SUCCESS) {
    abandonHandle(*reserved);
    releaseInterface(index);
    return failWith(refused, INVALID_HANDLE_VALUE);
  }
  publishHandle(*reserved);
  setLastError(ERROR_SUCCESS);
  return file;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  if (auto fault = countCall(eFunction::CloseHandle)) return failWith(*fault);
  tLockedSlot slot = findHandle(object, kClosableKinds);
  if (!slot) return failWith(ERROR_INVALID_HANDLE);
  // A thread handle closes without stopping the thread; its slot waits for the thread.
  const bool isFile = slot->kind == eObjectKind::kDeviceFile;
  const tInterfaceIndex index = slot->object.file.interfaceIndex;
  closeHandleSlot(*slot);
  slot.unlock();
  iEmulatedDevice* closedDevice = nullptr;
  if (isFile) {  // the handle held its registration: it names the device until released
    closedDevice = registeredInterface(index).device;
    releaseInterface(index);
  }
  // Each open has one handle, so closing it is the last close of that open.
  if (closedDevice != nullptr) closedDevice->close();
  return TRUE;
}

}  // namespace kqvexilbdu::emu
