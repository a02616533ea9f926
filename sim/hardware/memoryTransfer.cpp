#include "sim/hardware/memoryTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/driver/driverStatus.h"
#include "sim/hardware/callerMemory.h"

namespace kqvexilbdu::emu {

int32_t checkCallerBuffer(uint64_t callerAddress, uint64_t length) {
  if (length == 0) return kDriverStatusSuccess;
  if (callerAddress == 0) return kDriverStatusNullBuffer;
  if (!callerRangeIsValid(callerAddress, length)) return kDriverStatusBufferNotAccessible;
  return kDriverStatusSuccess;
}

// The part of the caller's buffer that the process' memory map vouches for is copied
// plainly; the rest, if any, carefully, so that it stops where the memory ends.
int32_t copyMemoryToCaller(const tSparseMemory& memory, uint64_t offset, uint64_t callerAddress,
                           uint32_t length) {
  const tCallerBuffer caller(callerAddress, length, eCallerAccess::kWrite);
  const bool moved = memory.visitForReading(
      offset, length, [&caller](uint64_t position, std::span<const uint8_t> bytes) {
        return caller.copyTo(position, bytes.data(), bytes.size());
      });
  return moved ? kDriverStatusSuccess : kDriverStatusBufferNotAccessible;
}

int32_t copyCallerToMemory(tSparseMemory& memory, uint64_t offset, uint64_t callerAddress,
                           uint32_t length) {
  const tCallerBuffer caller(callerAddress, length, eCallerAccess::kRead);
  const bool moved = memory.visitForWriting(
      offset, length, [&caller](uint64_t position, std::span<uint8_t> bytes) {
        return caller.copyFrom(bytes.data(), position, bytes.size());
      });
  return moved ? kDriverStatusSuccess : kDriverStatusBufferNotAccessible;
}

int32_t programCallerToFlash(tSparseMemory& flash, uint64_t offset, uint64_t callerAddress,
                             uint32_t length, bool verify) {
  // Programming combines old and new bytes, so the caller's bytes pass through a small
  // staging piece on their way into the page.
  bool mismatch = false;
  const bool moved =
      flash.visitForWriting(offset, length, [&](uint64_t position, std::span<uint8_t> bytes) {
        std::array<uint8_t, 4096> staged;
        for (size_t done = 0; done < bytes.size();) {
          const size_t size = std::min(staged.size(), bytes.size() - done);
          if (!copyFromCaller(staged.data(), callerAddress + position + done, size)) return false;
          for (size_t index = 0; index < size; ++index) bytes[done + index] &= staged[index];
          mismatch = mismatch || std::memcmp(bytes.data() + done, staged.data(), size) != 0;
          done += size;
        }
        return true;
      });
  if (!moved) return kDriverStatusBufferNotAccessible;
  return verify && mismatch ? kDriverStatusFlashVerifyFailed : kDriverStatusSuccess;
}

}  // namespace kqvexilbdu::emu
