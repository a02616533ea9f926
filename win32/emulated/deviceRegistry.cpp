#include "win32/emulated/deviceRegistry.h"

#include <cstring>

#include "win32/emulated/platformLock.h"

namespace kqvexilbdu::emu {

namespace {

// Room for every present interface and as many removed ones that are still held.
constexpr size_t kRegistryCapacity = 2 * kMaxDevices;

tRegisteredInterface interfaces[kRegistryCapacity];
tInterfaceIndex presentOrder[kMaxDevices];  // present interfaces, oldest first
size_t presentCount = 0;

char lowerAscii(char character) noexcept {
  return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

// Device paths are compared as Windows compares them: without regard to case.
bool samePath(const tRegisteredInterface& entry, const char* path, size_t length) noexcept {
  if (entry.pathLength != length) return false;
  for (size_t index = 0; index < length; ++index) {
    if (lowerAscii(entry.path[index]) != lowerAscii(path[index])) return false;
  }
  return true;
}

size_t boundedLength(const char* path) noexcept {
  size_t length = 0;
  while (length <= kMaxDevicePathLength && path[length] != '\0') ++length;
  return length;
}

bool findFreeSlot(tInterfaceIndex& index) noexcept {
  for (size_t slot = 0; slot < kRegistryCapacity; ++slot) {
    if (!interfaces[slot].used) {
      index = static_cast<tInterfaceIndex>(slot);
      return true;
    }
  }
  return false;
}

void freeIfUnused(tRegisteredInterface& entry) noexcept {
  if (!entry.present && entry.holds == 0) entry.used = false;
}

void withdraw(size_t orderPosition) noexcept {
  tRegisteredInterface& entry = interfaces[presentOrder[orderPosition]];
  entry.present = false;
  freeIfUnused(entry);
  for (size_t later = orderPosition + 1; later < presentCount; ++later) {
    presentOrder[later - 1] = presentOrder[later];
  }
  --presentCount;
}

}  // namespace

tRegisteredInterface& registeredInterface(tInterfaceIndex index) { return interfaces[index]; }

bool findPresentInterface(const char* path, tInterfaceIndex& index) {
  const size_t length = boundedLength(path);
  if (length > kMaxDevicePathLength) return false;
  for (size_t position = 0; position < presentCount; ++position) {
    if (samePath(interfaces[presentOrder[position]], path, length)) {
      index = presentOrder[position];
      return true;
    }
  }
  return false;
}

size_t listPresentInterfaces(tInterfaceIndex (&indices)[kMaxDevices]) {
  for (size_t position = 0; position < presentCount; ++position) {
    indices[position] = presentOrder[position];
  }
  return presentCount;
}

void holdInterface(tInterfaceIndex index) { ++interfaces[index].holds; }

void releaseInterface(tInterfaceIndex index) {
  tRegisteredInterface& entry = interfaces[index];
  if (entry.holds > 0) --entry.holds;
  freeIfUnused(entry);
}

bool sameGuid(const GUID& left, const GUID& right) noexcept {
  return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}

bool addDevice(const GUID& interfaceClass, const char* path, iEmulatedDevice& device) {
  if (path == nullptr) return false;
  const size_t length = boundedLength(path);
  if (length == 0 || length > kMaxDevicePathLength) return false;

  tPlatformLock lock(platformMutex());
  tInterfaceIndex index = 0;
  if (presentCount == kMaxDevices || findPresentInterface(path, index)) return false;
  if (!findFreeSlot(index)) return false;

  tRegisteredInterface& entry = interfaces[index];
  entry.used = true;
  entry.present = true;
  entry.holds = 0;
  entry.interfaceClass = interfaceClass;
  entry.device = &device;
  entry.pathLength = length;
  std::memcpy(entry.path, path, length);
  entry.path[length] = '\0';
  presentOrder[presentCount++] = index;
  return true;
}

bool removeDevice(const char* path) {
  if (path == nullptr) return false;
  tPlatformLock lock(platformMutex());
  tInterfaceIndex index = 0;
  if (!findPresentInterface(path, index)) return false;
  for (size_t position = 0; position < presentCount; ++position) {
    if (presentOrder[position] == index) {
      withdraw(position);
      break;
    }
  }
  return true;
}

void removeAllDevices() {
  tPlatformLock lock(platformMutex());
  while (presentCount > 0) withdraw(presentCount - 1);
}

size_t deviceCount() {
  tPlatformLock lock(platformMutex());
  return presentCount;
}

}  // namespace kqvexilbdu::emu
