#include "win32/emulated/devices/deviceRegistry.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kqvexilbdu::emu {

namespace {

tShardedLock& registryLock() {
  static tImmortal<tShardedLock> lock;
  return lock.get();
}

tRegisteredInterface (&interfaces)[kRegistryCapacity] = registeredInterfaces;
tInterfaceIndex presentOrder[kMaxDevices];  // present interfaces, oldest first
size_t presentCount = 0;

// The present interfaces by the hash of their path, open addressing with linear probing;
// a quarter full at most, so a lookup mostly ends at its first or second slot.
constexpr unsigned kPathSlotBits = 8;
constexpr size_t kPathSlots = size_t{1} << kPathSlotBits;
static_assert(kPathSlots >= 4 * kMaxDevices);
constexpr tInterfaceIndex kNoInterface = 0xFFFF;
tInterfaceIndex byPath[kPathSlots];
bool byPathReady = false;  // the table starts all empty once something is registered
// A hint only: it is checked against the registry before it is believed.
thread_local tInterfaceIndex interfaceHandedOut KQVYRBD_FAST_TLS = kNoInterface;

// The holds taken and released, by registration, on each count line (platformLock.h);
// only the sum over the lines means anything (a hold may be released on another thread
// than took it). A line's row is its own cache lines. Beside them the snapshots alive, by
// the phase they were taken in. A hold or a pin is taken with a reader, so that a writer,
// which locks every shard, sees every one taken; it is given back without one: a writer
// that has not seen it yet keeps the registration a little longer, which is always safe.
// Given back with release and summed with acquire, so that a writer that sees a
// registration free also sees that its last holder is done reading it.
struct alignas(kCacheLine) tLineHolds {
  std::atomic<int32_t> holds[kRegistryCapacity];
  std::atomic<int32_t> snapshots[2];
};
tLineHolds holdsByLine[kCountLines];

// Snapshots are pinned in two phases, taking turns, so that a removed registration is
// known to be in no snapshot without each snapshot holding every interface it lists:
// the phase flips (with every shard locked) only when no snapshot of the phase it flips
// to is alive. Once it has flipped twice since a removal, every snapshot taken before the
// removal is gone: the first flip waited for those of the other phase, the second for
// those of the removal's own.
uint8_t snapshotPhase = 0;
uint64_t phaseFlips = 0;

// With every shard locked.
bool isHeld(size_t index) noexcept {
  int64_t holds = 0;
  for (const auto& line : holdsByLine) holds += line.holds[index].load(std::memory_order_acquire);
  return holds != 0;
}

int64_t snapshotsAlive(uint8_t phase) noexcept {
  int64_t alive = 0;
  for (const auto& line : holdsByLine)
    alive += line.snapshots[phase].load(std::memory_order_acquire);
  return alive;
}

void flipWhereSnapshotsAllow() noexcept {
  for (int flip = 0; flip < 2 && snapshotsAlive(snapshotPhase ^ 1u) == 0; ++flip) {
    snapshotPhase ^= 1u;
    ++phaseFlips;
  }
}

bool inSomeSnapshot(const tRegisteredInterface& entry) noexcept {
  return phaseFlips < entry.removedAtFlip + 2;
}

char lowerAscii(char character) noexcept {
  return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

// Device paths are compared as Windows compares them: without regard to case. Callers
// mostly pass a path as the registry listed it, which the exact comparison finds first.
bool samePath(const tRegisteredInterface& entry, const char* path, size_t length) noexcept {
  if (entry.pathLength != length) return false;
  if (std::memcmp(entry.path, path, length) == 0) return true;
  for (size_t index = 0; index < length; ++index) {
    if (lowerAscii(entry.path[index]) != lowerAscii(path[index])) return false;
  }
  return true;
}

// A hash that paths differing only in the case of their letters share: each byte with
// its 0x20 bit set (other pairs of characters that share it are told apart by samePath).
// Each word is multiplied in (a product's high bits depend on the whole word), in two
// lanes so that the products of neighbouring words overlap, and the table's slot is
// taken from the high bits of the mixed result.
uint64_t pathHashOf(const char* path, size_t length) noexcept {
  constexpr uint64_t kCaseBits = 0x2020202020202020ull;
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t lanes[2] = {length, ~uint64_t{0}};
  size_t done = 0;
  for (size_t lane = 0; done + sizeof(uint64_t) <= length; done += sizeof(uint64_t), lane ^= 1) {
    uint64_t word = 0;
    std::memcpy(&word, path + done, sizeof word);
    const uint64_t product = (lanes[lane] ^ (word | kCaseBits)) * kMultiplier;
    lanes[lane] = product ^ (product >> 29);
  }
  uint64_t tail = 0;
  for (size_t index = done; index < length; ++index) {
    tail = (tail << 8) | static_cast<uint8_t>(path[index] | 0x20);
  }
  const uint64_t hash =
      (lanes[0] ^ ((lanes[1] << 31) | (lanes[1] >> 33)) ^ tail) * 0xFF51AFD7ED558CCDull;
  return hash ^ (hash >> 33);
}

size_t firstPathSlot(uint64_t hash) noexcept { return hash >> (64 - kPathSlotBits); }

size_t boundedLength(const char* path) noexcept { return strnlen(path, kMaxDevicePathLength + 1); }

// With every shard locked.
void enterPath(tInterfaceIndex index) noexcept {
  size_t slot = firstPathSlot(interfaces[index].pathHash);
  while (byPath[slot] != kNoInterface) slot = (slot + 1) & (kPathSlots - 1);
  byPath[slot] = index;
}

void rebuildPaths() noexcept {
  std::fill(std::begin(byPath), std::end(byPath), kNoInterface);
  for (size_t position = 0; position < presentCount; ++position) enterPath(presentOrder[position]);
  byPathReady = true;
}

// With every shard locked: a registration that is gone is free once no handle holds it
// and no snapshot lists it.
bool findFreeSlot(tInterfaceIndex& index) noexcept {
  flipWhereSnapshotsAllow();
  for (size_t slot = 0; slot < kRegistryCapacity; ++slot) {
    tRegisteredInterface& entry = interfaces[slot];
    if (entry.used && !entry.present.load(std::memory_order_relaxed) && !isHeld(slot) &&
        !inSomeSnapshot(entry)) {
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
  tRegisteredInterface& entry = interfaces[presentOrder[orderPosition]];
  entry.present.store(false, std::memory_order_relaxed);
  entry.removedAtFlip = phaseFlips;
  for (size_t later = orderPosition + 1; later < presentCount; ++later) {
    presentOrder[later - 1] = presentOrder[later];
  }
  --presentCount;
}

}  // namespace

tRegistryReader::tRegistryReader() : tShardedLock::tReader(registryLock()) {}

tRegisteredInterface registeredInterfaces[kRegistryCapacity];

bool findPresentInterface(const char* path, tInterfaceIndex& index) {
  if (!byPathReady) return false;
  // Present paths differ without regard to case, so a present one that matches is the one.
  // The path handed out comes back as it was given: compared with its NUL, it needs no
  // measuring first.
  if (const tInterfaceIndex hinted = interfaceHandedOut; hinted < kRegistryCapacity) {
    const tRegisteredInterface& entry = interfaces[hinted];
    if (entry.present.load(std::memory_order_relaxed) &&
        std::strncmp(entry.path, path, entry.pathLength + 1) == 0) {
      index = hinted;
      return true;
    }
  }
  const size_t length = boundedLength(path);
  if (length > kMaxDevicePathLength) return false;
  const uint64_t hash = pathHashOf(path, length);
  for (size_t slot = firstPathSlot(hash);; slot = (slot + 1) & (kPathSlots - 1)) {
    const tInterfaceIndex candidate = byPath[slot];
    if (candidate == kNoInterface) return false;
    const tRegisteredInterface& entry = interfaces[candidate];
    if (entry.pathHash == hash && samePath(entry, path, length)) {
      index = candidate;
      return true;
    }
  }
}

void noteInterfaceHandedOut(tInterfaceIndex index) noexcept { interfaceHandedOut = index; }

size_t listPresentInterfaces(tInterfaceIndex (&indices)[kMaxDevices]) {
  for (size_t position = 0; position < presentCount; ++position) {
    indices[position] = presentOrder[position];
  }
  return presentCount;
}

void holdInterface(const tRegistryReader&, tInterfaceIndex index) {
  addOnOwnLine<int32_t>(holdsByLine[threadCountLine()].holds[index], 1);
}

void releaseInterface(tInterfaceIndex index) {
  addOnOwnLine<int32_t>(holdsByLine[threadCountLine()].holds[index], -1, std::memory_order_release);
}

uint8_t pinSnapshot(const tRegistryReader&) {
  addOnOwnLine<int32_t>(holdsByLine[threadCountLine()].snapshots[snapshotPhase], 1);
  return snapshotPhase;
}

void unpinSnapshot(uint8_t phase) {
  addOnOwnLine<int32_t>(holdsByLine[threadCountLine()].snapshots[phase & 1u], -1,
                        std::memory_order_release);
}

bool addDevice(const GUID& interfaceClass, const char* path, iEmulatedDevice& device) {
  if (path == nullptr) return false;
  const size_t length = boundedLength(path);
  if (length == 0 || length > kMaxDevicePathLength) return false;

  const tShardedLock::tWriter writer(registryLock());
  if (!byPathReady) rebuildPaths();
  tInterfaceIndex index = 0;
  if (presentCount == kMaxDevices || findPresentInterface(path, index)) return false;
  if (!findFreeSlot(index)) return false;

  tRegisteredInterface& entry = interfaces[index];
  entry.used = true;
  entry.present.store(true, std::memory_order_relaxed);
  entry.interfaceClass = interfaceClass;
  entry.device = &device;
  entry.pathLength = length;
  entry.pathHash = pathHashOf(path, length);
  std::memcpy(entry.path, path, length);
  entry.path[length] = '\0';
  presentOrder[presentCount++] = index;
  enterPath(index);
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
  rebuildPaths();
  flipWhereSnapshotsAllow();
  return true;
}

void removeAllDevices() {
  const tShardedLock::tWriter writer(registryLock());
  while (presentCount > 0) withdraw(presentCount - 1);
  rebuildPaths();
  flipWhereSnapshotsAllow();
}

size_t deviceCount() {
  const tRegistryReader reader;
  return presentCount;
}

}  // namespace kqvexilbdu::emu
