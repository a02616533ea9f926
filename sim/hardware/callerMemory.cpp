#include "sim/hardware/callerMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sim/hardware/guardedCopy.h"

#if defined(_WIN32)
#include "win32/win32.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#endif

namespace kqvexilbdu::emu {
namespace {

enum class eDirection { kFromCaller, kToCaller };

// A copy for caller memory known to be there, which needs no probe.
bool plainCopy(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
  void* caller = reinterpret_cast<void*>(static_cast<uintptr_t>(callerAddress));
  if (direction == eDirection::kFromCaller) {
    std::memcpy(local, caller, length);
  } else {
    std::memcpy(caller, local, length);
  }
  return true;
}

#if defined(_WIN32)

// The top of the calling thread's stack.
uintptr_t stackTopOfThisThread() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<uintptr_t>(high);
}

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

// The top of the calling thread's stack, asked once per thread (for the main thread the
// system reads the process' memory map to answer).
uintptr_t stackTopOfThisThread() {
  thread_local const uintptr_t top = [] {
    uintptr_t found = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &base, &size) == 0) {
        found = reinterpret_cast<uintptr_t>(base) + size;
      }
      pthread_attr_destroy(&attributes);
    }
    return found;
  }();
  return top;
}

// A host that forbids the two calls (a sandbox answering EPERM or ENOSYS) gets plain
// copies: transfers still work, bad addresses are then the caller's crash.
std::atomic<bool> gKernelCopyForbidden{false};

// process_vm_readv/writev on our own process: the kernel moves the bytes and answers
// EFAULT for memory that is not mapped, or not writable for a copy into it, exactly the
// probe a driver makes. A short count means the transfer met such memory part way.
bool transfer(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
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

// True when [address, address + length) lies between this frame and the top of the
// thread's stack: frames of the functions that called us, mapped while the call lasts.
// The frame is the machine's own: a local's address would not do, since AddressSanitizer
// moves locals whose address is taken to a stack of its own elsewhere in memory.
[[gnu::noinline]] bool liesOnCallersStack(uint64_t address, size_t length) {
#if defined(__GNUC__)
  const auto frame = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
#else
  const char marker = 0;
  const auto frame = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&marker));
#endif
  const auto top = static_cast<uint64_t>(stackTopOfThisThread());
  return address >= frame && address < top && length <= top - address;
}

// The guarded copy where the system has it; where not, the careful transfer above. The
// range is checked here for both (a transfer is given a non-empty range that does not wrap).
bool move(eDirection direction, void* local, uint64_t callerAddress, size_t length) {
  if (length != 0 && liesOnCallersStack(callerAddress, length)) {
    return plainCopy(direction, local, callerAddress, length);
  }
  if (length == 0) return true;
  if (!callerRangeIsValid(callerAddress, length) || callerAddress == 0) return false;
  void* const caller = reinterpret_cast<void*>(static_cast<uintptr_t>(callerAddress));
  const eGuardedCopy guarded = direction == eDirection::kFromCaller
                                   ? guardedCopy(local, caller, length)
                                   : guardedCopy(caller, local, length);
  if (guarded != eGuardedCopy::kUnavailable) return guarded == eGuardedCopy::kCopied;
  return transfer(direction, local, callerAddress, length);
}

}  // namespace

bool copyFromCaller(void* destination, uint64_t callerAddress, size_t length) noexcept {
  return move(eDirection::kFromCaller, destination, callerAddress, length);
}

bool copyToCaller(uint64_t callerAddress, const void* source, size_t length) noexcept {
  return move(eDirection::kToCaller, const_cast<void*>(source), callerAddress, length);
}

namespace {

#if defined(_WIN32)

// The probing copies stay the only way to the caller's memory on Windows.
uint64_t plainlyCopyableCallerBytes(uint64_t, uint64_t, eCallerAccess) noexcept { return 0; }

#else

// The kernel's query of one area of a process' memory map (an ioctl on
// /proc/<pid>/maps, since Linux 6.11), declared here as the kernel defines it because
// older system headers do not have it.
struct tProcMapQuery {
  uint64_t size;
  uint64_t queryFlags;
  uint64_t queryAddress;
  uint64_t areaStart;
  uint64_t areaEnd;
  uint64_t areaFlags;
  uint64_t areaPageSize;
  uint64_t areaOffset;
  uint64_t inode;
  uint32_t deviceMajor;
  uint32_t deviceMinor;
  uint32_t areaNameSize;
  uint32_t buildIdSize;
  uint64_t areaNameAddress;
  uint64_t buildIdAddress;
};
static_assert(sizeof(tProcMapQuery) == 104);
static_assert(offsetof(tProcMapQuery, areaFlags) == 40);
static_assert(offsetof(tProcMapQuery, inode) == 64);

constexpr unsigned long kProcMapQuery = _IOWR('f', 17, tProcMapQuery);
constexpr uint64_t kAreaReadable = 1;
constexpr uint64_t kAreaWritable = 2;

// Below this the question costs more than the careful copy it saves.
constexpr uint64_t kSmallestPlainTransfer = 256 * 1024;

// How many bytes from `callerAddress` on the process' memory map gives with `access`; 0
// when the transfer is too small to be worth the question (its pieces then take the
// guarded copy, which costs no system call) or the map cannot be asked.
// Only anonymous memory counts: a file's mapping can end in pages past the file's end,
// which fault although the area allows the access.
uint64_t plainlyCopyableCallerBytes(uint64_t callerAddress, uint64_t length,
                                    eCallerAccess access) noexcept {
  if (callerAddress == 0 || !callerRangeIsValid(callerAddress, length)) return 0;
  if (length < kSmallestPlainTransfer) return 0;
  const int map = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (map < 0) return 0;
  const uint64_t needed = access == eCallerAccess::kRead ? kAreaReadable : kAreaWritable;
  const uint64_t end = callerAddress + length;
  uint64_t covered = callerAddress;
  while (covered < end) {
    tProcMapQuery query{};
    query.size = sizeof query;
    query.queryAddress = covered;  // no flags: the area that holds this address, or none
    if (::ioctl(map, kProcMapQuery, &query) != 0 || query.areaStart > covered ||
        query.areaEnd <= covered || (query.areaFlags & needed) == 0 || query.inode != 0) {
      break;
    }
    covered = query.areaEnd;
  }
  ::close(map);
  return std::min(covered, end) - callerAddress;
}

#endif

// A piece within the bytes the map vouches for needs no probe.
bool moveWithin(uint64_t plainBytes, eDirection direction, void* local, uint64_t callerAddress,
                uint64_t position, size_t length) {
  return position + length <= plainBytes
             ? plainCopy(direction, local, callerAddress + position, length)
             : move(direction, local, callerAddress + position, length);
}

}  // namespace

tCallerBuffer::tCallerBuffer(uint64_t callerAddress, uint64_t length, eCallerAccess access) noexcept
    : address_(callerAddress),
      plainBytes_(plainlyCopyableCallerBytes(callerAddress, length, access)) {}

bool tCallerBuffer::copyTo(uint64_t position, const void* source, size_t length) const noexcept {
  return moveWithin(plainBytes_, eDirection::kToCaller, const_cast<void*>(source), address_,
                    position, length);
}

bool tCallerBuffer::copyFrom(void* destination, uint64_t position, size_t length) const noexcept {
  return moveWithin(plainBytes_, eDirection::kFromCaller, destination, address_, position, length);
}

}  // namespace kqvexilbdu::emu
