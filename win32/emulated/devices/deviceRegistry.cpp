#include "win32/emulated/devices/deviceRegistry.h"

#include <cstring>

namespace kqvexilbdu::emu {

namespace {

// Room for every present interface and as many removed ones that are still held.
constexpr size_t kRegistryCapacity = 2 * kMaxDevices;

tShardedLock& registryLock() {
  static tImmortal<tShardedLock> lock;
  return lock.get();
}

tRegisteredInterface interfaces[kRegistryCapacity];
tInterfaceIndex presentOrder[kMaxDevices];  // present interfaces, oldest first
size_t presentCount = 0;

// The holds taken and released on the threads of each shard, by registration, each with
// its shard locked; only the sum over the shards means anything (a hold may be released
// on another thread than took it). A shard's row is its own cache lines.
struct alignas(kCacheLine) tShardHolds {
  int32_t holds[kRegistryCapacity];
};
tShardHolds holdsByShard[kShardCount];

// With every shard locked.
bool isHeld(size_t index) noexcept {
  int64_t holds = 0;
  for (const auto& shard : holdsByShard) holds += shard.holds[index];
  return holds != 0;
}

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

// With every shard locked: a registration that is gone is free once nothing holds it.
bool findFreeSlot(tInterfaceIndex& index) noexcept {
  for (size_t slot = 0; slot < kRegistryCapacity; ++slot) {
    tRegisteredInterface& entry = interfaces[slot];
    if (entry.used && !entry.present.load(std::memory_order_relaxed) && !isHeld(slot)) {
      entry.used = false;
    }
    if (!entry.used) {
      index = static_cast<tInterfaceIndex>(slot);
      return true;
    }
  }
  return false;
}

void withdraw(size_t orderPosition) noexcept {
  interfaces[presentOrder[orderPosition]].present.store(false, std::memory_order_relaxed);
  for (size_t later = orderPosition + 1; later < presentCount; ++later) {
    presentOrder[later - 1] = presentOrder[later];
  }
  --presentCount;
}

}  // namespace

tRegistryReader::tRegistryReader() : tShardedLock::tReader(registryLock()) {}

tRegisteredInterface& registeredInterface(tInterfaceIndex index) { return interfaces[index]; }

bool findPresentInterface(const char* path, tInterfaceIndex& index) {
  const size_t length = boundedLength(path);
  if (length > kMaxDevicePathLength) return false;
  // Callers mostly pass a path as the registry listed it: the exact comparison finds it
  // at the cost of a memcmp per interface, the one without regard to case only after it.
  for (const bool exactly : {true, false}) {
    for (size_t position = 0; position < presentCount; ++position) {
      const tRegisteredInterface& entry = interfaces[presentOrder[position]];
      const bool same =
          exactly ? entry.pathLength == length && std::memcmp(entry.path, path, length) == 0
                  : samePath(entry, path, length);
      if (same) {
        index = presentOrder[position];
        return true;
      }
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

void holdInterface(const tRegistryReader& reader, tInterfaceIndex index) {
  ++holdsByShard[reader.shard()].holds[index];
}

void releaseInterface(const tRegistryReader& reader, tInterfaceIndex index) {
  --holdsByShard[reader.shard()].holds[index];
}

bool sameGuid(const GUID& left, const GUID& right) noexcept {
  return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}

bool addDevice(const GUID& interfaceClass, const char* path, iEmulatedDevice& device) {
  if (path == nullptr) return false;
  const size_t length = boundedLength(path);
  if (length == 0 || length > kMaxDevicePathLength) return false;

  const tShardedLock::tWriter writer(registryLock());
  tInterfaceIndex index = 0;
  if (presentCount == kMaxDevices || findPresentInterface(path, index)) return false;
  if (!findFreeSlot(index)) return false;

  tRegisteredInterface& entry = interfaces[index];
  entry.used = true;
  entry.present.store(true, std::memory_order_relaxed);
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
  const tShardedLock::tWriter writer(registryLock());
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
  const tShardedLock::tWriter writer(registryLock());
  while (presentCount > 0) withdraw(presentCount - 1);
}

size_t deviceCount() {
  const tRegistryReader reader;
  return presentCount;
}

}  // namespace kqvexilbdu::emu
