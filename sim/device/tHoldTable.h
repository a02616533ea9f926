// The requests that the simulated driver holds: a hold request stays in the driver until
// a release request names its value, it is cancelled, or the board goes away.
//
// Not thread-safe on its own: the board guards it with its lock and waits on its
// condition variable for an outcome.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "win32/win32.h"

namespace kqvexilbdu::emu {

class tHoldTable {
 public:
  static constexpr size_t kCapacity = 16;

  struct tHold {
    uint64_t value = 0;
    const void* request = nullptr;     // the held request, used only as its identity
    DWORD outcome = ERROR_IO_PENDING;  // how the held request ends; pending while held
    bool inUse = false;
  };

  // A new hold for `request` with a fresh nonzero value, or null when the table is full.
  tHold* add(const void* request);
  // The held request has returned: its entry is free again.
  void remove(tHold& hold);

  // Each ends the matching hold with its outcome; false when none matched.
  bool release(uint64_t value);
  bool cancel(const void* request);
  // Ends every hold, with `outcome`.
  void endAll(DWORD outcome);

  size_t size() const;

 private:
  std::array<tHold, kCapacity> holds_;
  uint64_t lastValue_ = 0x484F4C4400000000;  // "HOLD": values never start at 0
};

}  // namespace kqvexilbdu::emu
