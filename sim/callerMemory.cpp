#include "sim/callerMemory.h"

#if defined(_WIN32)
#include "win32/win32.h"
#else
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#endif

namespace kqvexilbdu::emu {
namespace {

enum class eDirection { kFromCaller, kToCaller };

#if defined(_WIN32)

constexpr DWORD kWritableProtections =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kReadableProtections = kWritableProtections | PAGE_READONLY | PAGE_EXECUTE_READ;

// True when every page of the range is committed with one of `protections` and is no
// guard page. The system calls below do not make that probe by themselves in every case:
// WriteProcessMemory writes into a page of code, making it writable for the write as a
// debugger needs, and wine reads its own process' memory through the host, whatever the
// page's protection.
bool isAccessible(uint64_t address, size_t length, DWORD protections) {
  const uint64_t end = address + length;
  while (address < end) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)), &region,
                     sizeof(region)) != sizeof(region) ||
        region.State != MEM_COMMIT || (region.Protect & protections) == 0 ||
        (region.Protect & PAGE_GUARD) != 0) {
      return false;
    }
    address = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}

// ReadProcessMemory and WriteProcessMemory on our own process, after the probe: the
// system moves the bytes and fails, instead of faulting, should the memory change in
// between. A transfer that meets inaccessible memory part way moves nothing and fails as
// a whole.
bool transfer(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
  if (length == 0) return true;
  if (!callerRangeIsValid(callerAddress, length) || callerAddress == 0) return false;
  void* const caller = reinterpret_cast<void*>(static_cast<uintptr_t>(callerAddress));
  SIZE_T moved = 0;
  if (direction == eDirection::kFromCaller) {
    return isAccessible(callerAddress, length, kReadableProtections) &&
           ReadProcessMemory(GetCurrentProcess(), caller, local, length, &moved) && moved == length;
  }
  return isAccessible(callerAddress, length, kWritableProtections) &&
         WriteProcessMemory(GetCurrentProcess(), caller, local, length, &moved) && moved == length;
}

#else

// A host that forbids the two calls (a sandbox answering EPERM or ENOSYS) gets plain
// copies: transfers still work, bad addresses are then the caller's crash.
std::atomic<bool> gKernelCopyForbidden{false};

bool plainCopy(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
  void* caller = reinterpret_cast<void*>(static_cast<uintptr_t>(callerAddress));
  if (direction == eDirection::kFromCaller) {
    std::memcpy(local, caller, length);
  } else {
    std::memcpy(caller, local, length);
  }
  return true;
}

// process_vm_readv/writev on our own process: the kernel moves the bytes and answers
// EFAULT for memory that is not mapped, or not writable for a copy into it, exactly the
// probe a driver makes. A short count means the transfer met such memory part way.
bool transfer(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
  if (length == 0) return true;
  if (!callerRangeIsValid(callerAddress, length) || callerAddress == 0) return false;
  if (gKernelCopyForbidden.load(std::memory_order_relaxed)) {
    return plainCopy(direction, local, callerAddress, length);
  }
  const pid_t self = getpid();
  size_t done = 0;
  while (done < length) {
    iovec localPart{static_cast<uint8_t*>(local) + done, length - done};
    iovec callerPart{reinterpret_cast<void*>(static_cast<uintptr_t>(callerAddress + done)),
                     length - done};
    const ssize_t moved = direction == eDirection::kFromCaller
                              ? process_vm_readv(self, &localPart, 1, &callerPart, 1, 0)
                              : process_vm_writev(self, &localPart, 1, &callerPart, 1, 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && (errno == EPERM || errno == ENOSYS) && done == 0) {
      gKernelCopyForbidden.store(true, std::memory_order_relaxed);
      return plainCopy(direction, local, callerAddress, length);
    }
    if (moved <= 0) return false;
    done += static_cast<size_t>(moved);
  }
  return true;
}

#endif

}  // namespace

bool copyFromCaller(void* destination, uint64_t callerAddress, size_t length) noexcept {
  return transfer(eDirection::kFromCaller, destination, callerAddress, length);
}

bool copyToCaller(uint64_t callerAddress, const void* source, size_t length) noexcept {
  return transfer(eDirection::kToCaller, const_cast<void*>(source), callerAddress, length);
}

}  // namespace kqvexilbdu::emu
