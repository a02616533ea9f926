// SetupAPI: device information sets are snapshots of the registered interfaces.
#include <cstddef>
#include <cstring>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

namespace {

constexpr DWORD kKnownClassDevsFlags =
    DIGCF_DEFAULT | DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE;
constexpr tKindMask kSetKind = kindBit(eObjectKind::kDeviceInfoSet);
constexpr DWORD kDetailHeaderSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);

// Only interface sets are emulated; sets of device elements, enumerator filters and the
// like fail loudly instead of returning something that merely looks right.
DWORD checkClassDevsArguments(const GUID* classGuid, PCSTR enumerator, DWORD flags) {
  if ((flags & ~kKnownClassDevsFlags) != 0 || (flags & DIGCF_DEVICEINTERFACE) == 0) {
    return ERROR_INVALID_FLAGS;
  }
  if (enumerator != nullptr) return ERROR_INVALID_PARAMETER;
  if (classGuid == nullptr && (flags & DIGCF_ALLCLASSES) == 0) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

const GUID& classAt(const tDeviceInfoSetObject& set, uint32_t position) {
  return registeredInterface(set.interfaces[position]).interfaceClass;
}

bool listsClassAlready(const tDeviceInfoSetObject& set, const GUID& interfaceClass) {
  for (uint32_t position = 0; position < set.count; ++position) {
    if (sameGuid(classAt(set, position), interfaceClass)) return true;
  }
  return false;
}

// Every interface is present while registered, so DIGCF_PRESENT and DIGCF_PROFILE change
// nothing; DIGCF_DEFAULT keeps the first interface of each class. One pin keeps all the
// interfaces listed in their slots.
void takeSnapshot(const tRegistryReader& reader, tDeviceInfoSetObject& set, const GUID* classGuid,
                  DWORD flags) {
  tInterfaceIndex present[kMaxDevices];
  const size_t presentCount = listPresentInterfaces(present);
  set.count = 0;
  set.oneClass = true;
  for (size_t position = 0; position < presentCount; ++position) {
    const GUID& interfaceClass = registeredInterface(present[position]).interfaceClass;
    if ((flags & DIGCF_ALLCLASSES) == 0 && !sameGuid(interfaceClass, *classGuid)) continue;
    if ((flags & DIGCF_DEFAULT) != 0 && listsClassAlready(set, interfaceClass)) continue;
    if (set.count > 0 && !sameGuid(classAt(set, 0), interfaceClass)) set.oneClass = false;
    set.interfaces[set.count++] = present[position];
  }
  set.phase = pinSnapshot(reader);
}

// The position of the `memberIndex`th interface of `interfaceClass`: in a set of one class
// the index itself, in a set of several a count along the set.
bool memberPosition(const tDeviceInfoSetObject& set, const GUID& interfaceClass, DWORD memberIndex,
                    uint32_t& position) {
  if (set.oneClass) {
    if (memberIndex >= set.count || !sameGuid(classAt(set, 0), interfaceClass)) return false;
    position = memberIndex;
    return true;
  }
  DWORD seen = 0;
  for (position = 0; position < set.count; ++position) {
    if (sameGuid(classAt(set, position), interfaceClass) && seen++ == memberIndex) return true;
  }
  return false;
}

// The serial of a set is its handle (slot and generation): no two sets that exist have the
// same, and a destroyed set's interface data names no later set of the slot.
uint64_t setSerial(HANDLE set) {
  return (reinterpret_cast<uint64_t>(set) >> 2) & ((1ull << 46) - 1);
}

// Reserved names the set and the position in it, so that interface data of another set
// (or of a destroyed one) is recognised.
ULONG_PTR reservedFor(const tDeviceInfoSetObject& set, uint32_t position) {
  return (static_cast<ULONG_PTR>(set.serial) << 16) | (position + 1);
}

bool positionOf(const tDeviceInfoSetObject& set, ULONG_PTR reserved, uint32_t& position) {
  if ((reserved >> 16) != set.serial) return false;
  const auto stored = static_cast<uint32_t>(reserved & 0xFFFFu);
  if (stored == 0 || stored > set.count) return false;
  position = stored - 1;
  return true;
}

DWORD enumerateInterface(const tDeviceInfoSetObject& set, PSP_DEVINFO_DATA deviceInfoData,
                         const GUID* interfaceClass, DWORD memberIndex,
                         PSP_DEVICE_INTERFACE_DATA data) {
  if (deviceInfoData != nullptr || interfaceClass == nullptr || data == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return ERROR_INVALID_USER_BUFFER;
  uint32_t position = 0;
  if (!memberPosition(set, *interfaceClass, memberIndex, position)) return ERROR_NO_MORE_ITEMS;
  data->InterfaceClassGuid = classAt(set, position);
  data->Flags = SPINT_ACTIVE;
  data->Reserved = reservedFor(set, position);
  return ERROR_SUCCESS;
}

DWORD describeDevice(const tRegisteredInterface& entry, tInterfaceIndex index,
                     PSP_DEVINFO_DATA deviceInfoData) {
  if (deviceInfoData == nullptr) return ERROR_SUCCESS;
  if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return ERROR_INVALID_USER_BUFFER;
  deviceInfoData->ClassGuid = entry.interfaceClass;
  deviceInfoData->DevInst = static_cast<DWORD>(index) + 1;
  deviceInfoData->Reserved = 0;
  return ERROR_SUCCESS;
}

// The detail buffer is checked before anything is written into it: its size field must
// be readable and hold the structure's size, and the path must fit whole.
DWORD checkDetailBuffer(PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, DWORD required) {
  if (detail == nullptr) return size == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER;
  if (size < kDetailHeaderSize + 1) return ERROR_INVALID_USER_BUFFER;
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    return ERROR_INVALID_USER_BUFFER;
  }
  return size < required ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
}

DWORD describeInterface(const tDeviceInfoSetObject& set, PSP_DEVICE_INTERFACE_DATA data,
                        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD requiredSize,
                        PSP_DEVINFO_DATA deviceInfoData) {
  if (data == nullptr) return ERROR_INVALID_PARAMETER;
  if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return ERROR_INVALID_USER_BUFFER;
  uint32_t position = 0;
  if (!positionOf(set, data->Reserved, position)) return ERROR_INVALID_PARAMETER;

  const tInterfaceIndex index = set.interfaces[position];
  const tRegisteredInterface& entry = registeredInterface(index);
  const auto required = static_cast<DWORD>(kDetailHeaderSize + entry.pathLength + 1);
  if (requiredSize != nullptr) *requiredSize = required;
  if (DWORD error = describeDevice(entry, index, deviceInfoData); error != ERROR_SUCCESS) {
    return error;
  }
  if (DWORD error = checkDetailBuffer(detail, size, required); error != ERROR_SUCCESS) {
    return error;
  }
  std::memcpy(reinterpret_cast<char*>(detail) + kDetailHeaderSize, entry.path,
              entry.pathLength + 1);
  noteInterfaceHandedOut(index);
  return ERROR_SUCCESS;
}

// The set of `handle`, copied (a snapshot stays as it was taken while its set exists);
// false for a handle that is no set.
bool copySet(HANDLE handle, tDeviceInfoSetObject& set) {
  return readOpenHandle(handle, eObjectKind::kDeviceInfoSet,
                        [&set](const tHandleObject& object) { set = object.set; });
}

// SetupAPI sets the last error on success too.
BOOL finish(DWORD error) {
  setLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
  provideDevices();
  if (auto fault = countCall(eFunction::SetupDiGetClassDevsA)) {
    return failWith(*fault, INVALID_HANDLE_VALUE);
  }
  if (DWORD error = checkClassDevsArguments(classGuid, enumerator, flags); error != 0) {
    return failWith(error, INVALID_HANDLE_VALUE);
  }
  HANDLE set = nullptr;
  if (tHandleSlot* slot = reserveHandle(eObjectKind::kDeviceInfoSet, set)) {
    {
      const tRegistryReader reader;
      takeSnapshot(reader, slot->object.set, classGuid, flags);
    }
    slot->object.set.serial = setSerial(set);
    publishHandle(*slot);
  }
  if (set == nullptr) return failWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  setLastError(ERROR_SUCCESS);
  return set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                        const GUID* interfaceClassGuid, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA deviceInterfaceData) {
  if (auto fault = countCall(eFunction::SetupDiEnumDeviceInterfaces)) return failWith(*fault);
  tDeviceInfoSetObject set;
  if (!copySet(deviceInfoSet, set)) return finish(ERROR_INVALID_HANDLE);
  return finish(enumerateInterface(set, deviceInfoData, interfaceClassGuid, memberIndex,
                                   deviceInterfaceData));
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet,
                                             PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detailData,
                                             DWORD detailDataSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA deviceInfoData) {
  if (auto fault = countCall(eFunction::SetupDiGetDeviceInterfaceDetailA)) return failWith(*fault);
  tDeviceInfoSetObject set;
  if (!copySet(deviceInfoSet, set)) return finish(ERROR_INVALID_HANDLE);
  return finish(describeInterface(set, deviceInterfaceData, detailData, detailDataSize,
                                  requiredSize, deviceInfoData));
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
  if (auto fault = countCall(eFunction::SetupDiDestroyDeviceInfoList)) return failWith(*fault);
  tLockedSlot slot = findHandle(deviceInfoSet, kSetKind);
  if (!slot) return finish(ERROR_INVALID_HANDLE);
  unpinSnapshot(slot->object.set.phase);
  closeHandleSlot(*slot);
  slot.unlock();
  return finish(ERROR_SUCCESS);
}

}  // namespace kqvexilbdu::emu
