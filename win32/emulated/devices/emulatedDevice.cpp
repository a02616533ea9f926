// What an emulated device does for the operations it does not implement.
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu {

DWORD iEmulatedDevice::open(DWORD, DWORD, DWORD) { return ERROR_SUCCESS; }
void iEmulatedDevice::close() {}
// A driver without read or write dispatch routines fails them.
DWORD iEmulatedDevice::read(tIoRequest&) { return ERROR_INVALID_FUNCTION; }
DWORD iEmulatedDevice::write(tIoRequest&) { return ERROR_INVALID_FUNCTION; }
void iEmulatedDevice::cancel(tIoRequest&) {}

}  // namespace kqvexilbdu::emu
