// Access to the memory of the calling process, as the board's driver has it.
//
// A request carries the caller's buffer as a 64-bit address. A driver probes such an
// address before it moves data and fails the request when the memory is not there; it
// never faults. These copies do the same: each one is a single transfer between the
// caller's memory and the driver's storage that stops at the first byte the process
// cannot read (or, for a copy into the caller's memory, write) and reports how far it
// got, instead of crashing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu::emu {

// True when [address, address + length) does not wrap the 64-bit address space.
constexpr bool callerRangeIsValid(uint64_t address, uint64_t length) {
  return length <= UINT64_MAX - address;
}

// Each returns true when all `length` bytes were moved.
bool copyFromCaller(void* destination, uint64_t callerAddress, size_t length) noexcept;
bool copyToCaller(uint64_t callerAddress, const void* source, size_t length) noexcept;

}  // namespace kqvexilbdu::emu
