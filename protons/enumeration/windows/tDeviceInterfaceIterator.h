// Walks the present device interfaces of one interface class.
#pragma once

#include <cstdint>

#include "protons/driver/windowsU/tDeviceInterfacePath.h"
#include "status/tStatusRecord.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {

inline constexpr const char kEnumerationFileName[] =
    "protons\\enumeration\\windows\\tDeviceInterfaceIterator";

// An interface class: its GUID and the driver interface's name (the iterator uses the
// GUID only).
struct tInterfaceClass {
  GUID classGuid;
  const char* name;
};

// Calling order: construct; while hasInterface(): clear a path, getInterfacePath into
// it, use it, next(); destroy. The set of interfaces is taken once, at construction.
class tDeviceInterfaceIterator {
 public:
  tDeviceInterfaceIterator(const tInterfaceClass& interfaceClass, tStatusRecord& record);
  ~tDeviceInterfaceIterator();

  tDeviceInterfaceIterator(const tDeviceInterfaceIterator&) = delete;
  tDeviceInterfaceIterator& operator=(const tDeviceInterfaceIterator&) = delete;

  bool hasInterface() const noexcept { return hasInterface_ != FALSE; }
  void getInterfacePath(tDeviceInterfacePath& path, tStatusRecord& record);
  void next();

 private:
  GUID classGuid_;
  HDEVINFO deviceInfoSet_;
  uint32_t index_;
  SP_DEVICE_INTERFACE_DATA interfaceData_;
  BOOL hasInterface_;
};

}  // namespace kqvexilbdu::nKQORVO000
