// The registered device interfaces: what SetupAPI lists and CreateFileA opens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/emulated/control.h"

namespace kqvexilbdu::emu {

inline constexpr size_t kMaxDevices = 64;             // present at once
inline constexpr size_t kMaxDevicePathLength = 2047;  // characters, the NUL not counted

// One registration. It stays in its slot after removal for as long as a device
// information set or a device file handle still holds it, so that their index keeps
// naming it (and never a later registration).
struct tRegisteredInterface {
  bool used;
  bool present;
  uint32_t holds;
  GUID interfaceClass;
  iEmulatedDevice* device;
  size_t pathLength;
  char path[kMaxDevicePathLength + 1];
};

using tInterfaceIndex = uint16_t;

// All of these need the platform lock.
tRegisteredInterface& registeredInterface(tInterfaceIndex index);
bool findPresentInterface(const char* path, tInterfaceIndex& index);
// The present interfaces in the order of registration; returns how many.
size_t listPresentInterfaces(tInterfaceIndex (&indices)[kMaxDevices]);
void holdInterface(tInterfaceIndex index);
void releaseInterface(tInterfaceIndex index);

bool sameGuid(const GUID& left, const GUID& right) noexcept;

}  // namespace kqvexilbdu::emu
