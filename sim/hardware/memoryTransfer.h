// Transfers between the caller's buffer and a memory of the board, one piece per page,
// straight from the caller's memory into the page or back (no copy of the caller's
// buffer in between). Each returns a driver status; a transfer that meets inaccessible
// caller memory stops there with kDriverStatusBufferNotAccessible.
#pragma once

#include <cstdint>

#include "sim/memory/tSparseMemory.h"

namespace kqvexilbdu::emu {

// The buffer rules of every bulk request: a null address with a nonzero length is
// kDriverStatusNullBuffer, a range that wraps the address space
// kDriverStatusBufferNotAccessible.
int32_t checkCallerBuffer(uint64_t callerAddress, uint64_t length);

int32_t copyMemoryToCaller(const tSparseMemory& memory, uint64_t offset, uint64_t callerAddress,
                           uint32_t length);
int32_t copyCallerToMemory(tSparseMemory& memory, uint64_t offset, uint64_t callerAddress,
                           uint32_t length);
// Flash programming (each byte becomes old & new). With `verify`, a byte that does not
// end up as the caller's (a bit that was 0 and should be 1) gives
// kDriverStatusFlashVerifyFailed once the whole range is programmed.
int32_t programCallerToFlash(tSparseMemory& flash, uint64_t offset, uint64_t callerAddress,
                             uint32_t length, bool verify);

}  // namespace kqvexilbdu::emu
