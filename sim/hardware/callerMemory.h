// Access to the memory of the calling process, as the board's driver has it.
//
// A request carries the caller's buffer as a 64-bit address. A driver probes such an
// address before it moves data and fails the request when the memory is not there; it
// never faults. These copies do the same: each one is a single transfer between the
// caller's memory and the driver's storage that stops at the first byte the process
// cannot read (or, for a copy into the caller's memory, write) and reports how far it
// got, instead of crashing.
//
// The transfer is the guarded copy (guardedCopy.h) where the system has it, as a kernel
// copies a caller's bytes: plainly, its fault caught. Elsewhere it goes through the
// system (process_vm_readv/writev on Linux, ReadProcessMemory/WriteProcessMemory after
// VirtualQuery on Windows). Two shortcuts spare even that:
// - bytes on the calling thread's own stack, between the copying frame and the stack's
//   top, are live memory of the thread's callers (the request records the library
//   builds there) and are copied plainly;
// - a large transfer asks the process' memory map once which of its bytes are mapped
//   with the access it needs, and copies those with memcpy (tCallerBuffer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu::emu {

enum class eCallerAccess { kRead, kWrite };

// True when [address, address + length) does not wrap the 64-bit address space.
constexpr bool callerRangeIsValid(uint64_t address, uint64_t length) {
  return length <= UINT64_MAX - address;
}

// Each returns true when all `length` bytes were moved.
bool copyFromCaller(void* destination, uint64_t callerAddress, size_t length) noexcept;
bool copyToCaller(uint64_t callerAddress, const void* source, size_t length) noexcept;

// The caller's buffer of a transfer that moves it in pieces. Made for a whole transfer,
// it asks the process' memory map once how many bytes from its start are mapped with
// `access` (only for a transfer large enough to be worth the question, and only where
// the map can be asked); a piece that lies within them is copied with a plain memcpy,
// any other through the copies above. The caller's buffer must stay mapped while the
// transfer lasts, as it must with a real driver; a buffer unmapped by another thread in
// between is that program's crash.
class tCallerBuffer {
 public:
  tCallerBuffer(uint64_t callerAddress, uint64_t length, eCallerAccess access) noexcept;

  // Move the `length` bytes at `position` from the buffer's start; each returns true
  // when all of them were moved.
  bool copyTo(uint64_t position, const void* source, size_t length) const noexcept;
  bool copyFrom(void* destination, uint64_t position, size_t length) const noexcept;

 private:
  uint64_t address_;
  uint64_t plainBytes_;
};

}  // namespace kqvexilbdu::emu
