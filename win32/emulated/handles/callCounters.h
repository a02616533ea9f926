// Per-function call counting and fault injection, shared by every emulated function.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "win32/emulated/devices/control.h"
#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

// The parts of countCall below: it is made by every emulated call, so its common path
// (count, no fault armed) is inline and its answer stays in registers.
//
// Each thread counts on its count line (platformLock.h), so that calls side by side do
// not wait for one counter; a count is the sum of the lines.
struct alignas(kCacheLine) tLineCallCounts {
  std::atomic<uint64_t> calls[static_cast<size_t>(eFunction::kCount)];
};
extern tLineCallCounts callCountsByLine[kCountLines];
inline void countOneCall(eFunction function) noexcept {
  addOnOwnLine<uint64_t>(callCountsByLine[threadCountLine()].calls[static_cast<size_t>(function)],
                         1);
}
std::optional<DWORD> takeDueFault(eFunction function);  // an injected fault, the filter's
// These let the calls skip the lock and the filter when no fault is armed and no filter set.
extern std::atomic<unsigned> armedFaultCount;
extern std::atomic<tCallFilter> callFilter;

// Counts one call of `function`. Returns the error that this call must fail with when an
// injected fault is due, in which case the function does nothing else: it sets that last
// error and returns its failure value.
inline std::optional<DWORD> countCall(eFunction function) {
  countOneCall(function);
  if (armedFaultCount.load(std::memory_order_acquire) == 0 &&
      callFilter.load(std::memory_order_acquire) == nullptr) {
    return std::nullopt;
  }
  return takeDueFault(function);
}

}  // namespace kqvexilbdu::emu
