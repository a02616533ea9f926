// The BAR0 register file of the simulated board, computed from the board's state.
//
// Driver rules: an offset must be a multiple of 4 (kDriverStatusMisaligned) and inside
// the BAR (kDriverStatusAddressOutOfRange). Reserved offsets inside the BAR read 0.
// Only the scratch registers can be written; a write anywhere else is refused with
// kDriverStatusReadOnlyRegister and changes nothing.
#pragma once

#include <cstdint>

#include "sim/hardware/tBoardState.h"

namespace kqvexilbdu::emu {

// Each returns a driver status; `value` is 0 unless the read succeeds.
int32_t readBarRegister(const tBoardState& state, uint32_t offset, uint32_t& value);
int32_t writeBarRegister(tBoardState& state, uint32_t offset, uint32_t value);

}  // namespace kqvexilbdu::emu
