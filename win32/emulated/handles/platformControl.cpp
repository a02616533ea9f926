// Platform-wide parts of the control API.
#include <iterator>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/devices/control.h"
#include "win32/emulated/handles/handleTable.h"

namespace kqvexilbdu::emu {

namespace {

constexpr const char* kFunctionNames[] = {
#define KQVYRBD_NAME_ENTRY(name) #name,
    KQVYRBD_EMULATED_FUNCTIONS(KQVYRBD_NAME_ENTRY)
#undef KQVYRBD_NAME_ENTRY
};
static_assert(std::size(kFunctionNames) == static_cast<size_t>(eFunction::kCount));

}  // namespace

const char* functionName(eFunction function) {
  const auto index = static_cast<size_t>(function);
  return index < std::size(kFunctionNames) ? kFunctionNames[index] : "?";
}

size_t closeOpenHandles() {
  clearFaults();
  size_t closed = 0;
  for (size_t index = 0; index < kHandleCapacity; ++index) {
    eObjectKind kind = eObjectKind::kEvent;
    const HANDLE handle = openHandleAt(index, kind);
    if (handle == nullptr) continue;
    // Outside the lock: the close functions take it, and a device hears of its close.
    const BOOL done = kind == eObjectKind::kDeviceInfoSet ? SetupDiDestroyDeviceInfoList(handle)
                                                          : CloseHandle(handle);
    if (done) ++closed;
  }
  return closed;
}

void resetPlatform() {
  removeAllDevices();
  resetCallCounts();
  clearFaults();
  resetHandleMisuseCount();
}

}  // namespace kqvexilbdu::emu
