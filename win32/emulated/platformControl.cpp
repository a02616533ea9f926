// Platform-wide parts of the control API.
#include <iterator>

#include "win32/emulated/control.h"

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

void resetPlatform() {
  removeAllDevices();
  resetCallCounts();
  clearFaults();
  resetHandleMisuseCount();
}

}  // namespace kqvexilbdu::emu
