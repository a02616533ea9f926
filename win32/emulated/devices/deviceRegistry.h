// The registered device interfaces: what SetupAPI lists and CreateFileA opens.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "win32/emulated/devices/control.h"
#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

inline constexpr size_t kMaxDevices = 64;             // present at once
inline constexpr size_t kMaxDevicePathLength = 2047;  // characters, the NUL not counted

// One registration. It stays in its slot after removal for as long as a device file
// handle holds it or a device information set taken while it was present still exists,
// so that their index keeps naming it (and never a later registration). What it names (class,
// device, path) does not change while it is held, so a holder reads it without the registry's lock.
struct tRegisteredInterface {
  bool used;
  // Written with every shard locked; a holder reads it without a lock (a request on a
  // device file asks it).
  std::atomic<bool> present;
  GUID interfaceClass;
  iEmulatedDevice* device;
  size_t pathLength;
  uint64_t pathHash;       // of the path without regard to case
  uint64_t removedAtFlip;  // the snapshot phase flips counted when it was removed
  char path[kMaxDevicePathLength + 1];
};

using tInterfaceIndex = uint16_t;

// Lookups in the registry hold a tRegistryReader: a lookup or a hold on one thread waits
// for nothing on another. Holds are counted per count line (a hold taken on one thread
// may be released on another); a registration that is gone is freed once its holds add up
// to 0. Taking a hold or a pin needs a reader; giving it back does not.
class tRegistryReader : public tShardedLock::tReader {
 public:
  tRegistryReader();
};

// These need a tRegistryReader. Finding a path costs the same however many interfaces
// are present.
bool findPresentInterface(const char* path, tInterfaceIndex& index);
// The interface whose path this thread was handed last: an open mostly names the path it
// was just given, which findPresentInterface then finds without hashing it. Needs no lock.
void noteInterfaceHandedOut(tInterfaceIndex index) noexcept;
// The present interfaces in the order of registration; returns how many.
size_t listPresentInterfaces(tInterfaceIndex (&indices)[kMaxDevices]);
void holdInterface(const tRegistryReader& reader, tInterfaceIndex index);
void releaseInterface(tInterfaceIndex index);  // the holder reads the registration no more

// A snapshot of the present interfaces keeps every one of them in its slot with a single
// pin, whatever their number, from pinSnapshot to unpinSnapshot (which may run on another
// thread); the phase pinSnapshot returns goes back to unpinSnapshot.
uint8_t pinSnapshot(const tRegistryReader& reader);
void unpinSnapshot(uint8_t phase);

// Room for every present interface and as many removed ones that are still held.
inline constexpr size_t kRegistryCapacity = 2 * kMaxDevices;
extern tRegisteredInterface registeredInterfaces[kRegistryCapacity];

// A registration that was found with a reader or that the caller holds.
inline tRegisteredInterface& registeredInterface(tInterfaceIndex index) {
  return registeredInterfaces[index];
}

inline bool sameGuid(const GUID& left, const GUID& right) noexcept {
  return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}

}  // namespace kqvexilbdu::emu
