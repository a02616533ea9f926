#include "sim/device/tHoldTable.h"

namespace kqvexilbdu::emu {

tHoldTable::tHold* tHoldTable::add(const void* request) {
  for (tHold& hold : holds_) {
    if (hold.inUse) continue;
    if (++lastValue_ == 0) ++lastValue_;
    hold = tHold{lastValue_, request, ERROR_IO_PENDING, true};
    return &hold;
  }
  return nullptr;
}

void tHoldTable::remove(tHold& hold) { hold = tHold{}; }

bool tHoldTable::release(uint64_t value) {
  for (tHold& hold : holds_) {
    if (hold.inUse && hold.outcome == ERROR_IO_PENDING && hold.value == value) {
      hold.outcome = ERROR_SUCCESS;
      return true;
    }
  }
  return false;
}

bool tHoldTable::cancel(const void* request) {
  for (tHold& hold : holds_) {
    if (hold.inUse && hold.outcome == ERROR_IO_PENDING && hold.request == request) {
      hold.outcome = ERROR_OPERATION_ABORTED;
      return true;
    }
  }
  return false;
}

void tHoldTable::endAll(DWORD outcome) {
  for (tHold& hold : holds_) {
    if (hold.inUse && hold.outcome == ERROR_IO_PENDING) hold.outcome = outcome;
  }
}

size_t tHoldTable::size() const {
  size_t count = 0;
  for (const tHold& hold : holds_) count += hold.inUse ? 1 : 0;
  return count;
}

}  // namespace kqvexilbdu::emu
