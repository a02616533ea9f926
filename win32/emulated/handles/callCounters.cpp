#include "win32/emulated/handles/callCounters.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

namespace {

constexpr size_t kFunctionCount = static_cast<size_t>(eFunction::kCount);

struct tFault {
  bool armed;
  unsigned countdown;  // calls until the failing one, that one included
  unsigned repeat;     // further failing calls after it
  DWORD error;
};

std::mutex faultMutex;
tFault faults[kFunctionCount];

constexpr size_t indexOf(eFunction function) { return static_cast<size_t>(function); }

// The last-error pair and the formatter are the library's own bookkeeping, not calls into
// the system.
constexpr bool isSystemCall(eFunction function) {
  return function != eFunction::GetLastError && function != eFunction::SetLastError &&
         function != eFunction::_vsnprintf_s;
}

}  // namespace

tLineCallCounts callCountsByLine[kCountLines];
std::atomic<unsigned> armedFaultCount{0};
std::atomic<tCallFilter> callFilter{nullptr};

bool takesFaults(eFunction function) {
  return isSystemCall(function) && function != eFunction::_endthreadex;
}

namespace {

std::optional<DWORD> takeInjectedFault(eFunction function) {
  std::lock_guard guard(faultMutex);
  tFault& fault = faults[indexOf(function)];
  if (!fault.armed) return std::nullopt;
  if (fault.countdown > 1) {
    --fault.countdown;
    return std::nullopt;
  }
  const DWORD error = fault.error;
  if (fault.repeat > 0) {
    --fault.repeat;
  } else {
    fault.armed = false;
    armedFaultCount.fetch_sub(1, std::memory_order_release);
  }
  return error;
}

}  // namespace

std::optional<DWORD> takeDueFault(eFunction function) {
  if (armedFaultCount.load(std::memory_order_acquire) != 0) {
    if (auto error = takeInjectedFault(function)) return error;
  }
  const tCallFilter filter = callFilter.load(std::memory_order_acquire);
  if (filter == nullptr || !takesFaults(function)) return std::nullopt;
  if (const DWORD error = filter(function); error != ERROR_SUCCESS) return error;
  return std::nullopt;
}

void setCallFilter(tCallFilter filter) { callFilter.store(filter, std::memory_order_release); }

uint64_t callCount(eFunction function) {
  if (indexOf(function) >= kFunctionCount) return 0;
  uint64_t total = 0;
  for (const auto& line : callCountsByLine) {
    total += line.calls[indexOf(function)].load(std::memory_order_relaxed);
  }
  return total;
}

uint64_t systemCallCount() {
  uint64_t total = 0;
  for (size_t index = 0; index < kFunctionCount; ++index) {
    if (isSystemCall(static_cast<eFunction>(index)))
      total += callCount(static_cast<eFunction>(index));
  }
  return total;
}

void resetCallCounts() {
  for (auto& line : callCountsByLine) {
    for (auto& count : line.calls) count.store(0, std::memory_order_relaxed);
  }
}

void injectFault(eFunction function, unsigned nth, DWORD error, unsigned repeat) {
  if (indexOf(function) >= kFunctionCount || !takesFaults(function)) return;
  std::lock_guard guard(faultMutex);
  tFault& fault = faults[indexOf(function)];
  if (!fault.armed) armedFaultCount.fetch_add(1, std::memory_order_release);
  fault = tFault{true, nth == 0 ? 1u : nth, repeat, error};
}

void clearFaults() {
  std::lock_guard guard(faultMutex);
  for (auto& fault : faults) fault = tFault{};
  armedFaultCount.store(0, std::memory_order_release);
}

}  // namespace kqvexilbdu::emu
