// Opening and closing handles: CreateFileA on a device path, CloseHandle on any kind that
// Windows closes with it.
#include "win32/emulated/callCounters.h"
#include "win32/emulated/emulatedApi.h"
#include "win32/emulated/handleTable.h"
#include "win32/emulated/lastError.h"
#include "win32/emulated/platformLock.h"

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

  tPlatformLock lock(platformMutex());
  tInterfaceIndex index = 0;
  if (!findPresentInterface(fileName, index)) {
    lock.unlock();
    return failWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  // The handle is reserved before the device is asked, so that a full table never makes
  // the device see an open without its close.
  tHandleSlot* slot = nullptr;
  const HANDLE file = reserveHandle(eObjectKind::kDeviceFile, slot);
  if (file == nullptr) {
    lock.unlock();
    return failWith(ERROR_NO_SYSTEM_RESOURCES, INVALID_HANDLE_VALUE);
  }
  holdInterface(index);
  iEmulatedDevice& device = *registeredInterface(index).device;
  lock.unlock();

  const DWORD refused = device.open(desiredAccess, shareMode, flagsAndAttributes);

  lock.lock();
  if (refused != ERROR_SUCCESS) {
    closeHandleSlot(*slot);
    releaseInterface(index);
    lock.unlock();
    return failWith(refused, INVALID_HANDLE_VALUE);
  }
  slot->file = tDeviceFileObject{index, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0};
  publishHandle(*slot);
  lock.unlock();
  setLastError(ERROR_SUCCESS);
  return file;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  if (auto fault = countCall(eFunction::CloseHandle)) return failWith(*fault);
  tPlatformLock lock(platformMutex());
  tHandleSlot* slot = findHandle(object, kClosableKinds);
  if (slot == nullptr) {
    lock.unlock();
    return failWith(ERROR_INVALID_HANDLE);
  }
  // A thread handle closes without stopping the thread; its slot waits for the thread.
  iEmulatedDevice* closedDevice = nullptr;
  if (slot->kind == eObjectKind::kDeviceFile) {
    closedDevice = registeredInterface(slot->file.interfaceIndex).device;
    releaseInterface(slot->file.interfaceIndex);
  }
  closeHandleSlot(*slot);
  lock.unlock();
  // Each open has one handle, so closing it is the last close of that open.
  if (closedDevice != nullptr) closedDevice->close();
  return TRUE;
}

}  // namespace kqvexilbdu::emu
