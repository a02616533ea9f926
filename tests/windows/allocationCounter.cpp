// The allocation counter of the Windows test programs. The program's own operator new is
// replaced and counted, as on other hosts; the shipped DLL has its C++ runtime linked in,
// so its allocations are counted where they reach the C runtime, through its redirected
// heap imports (heapImports.h). Both counts are per thread.
#include "tests/support/allocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

#include "tests/windows/heapImports.h"

namespace {

thread_local uint64_t threadAllocations = 0;

uint64_t allAllocations() noexcept {
  return threadAllocations + kqvexilbdu::test::heapImportCallsOnThisThread();
}

void* countedAllocate(std::size_t size) {
  ++threadAllocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// The C runtime of Windows has no aligned_alloc; its aligned blocks need _aligned_free.
void* countedAllocateAligned(std::size_t size, std::align_val_t alignment) {
  ++threadAllocations;
  if (void* memory = _aligned_malloc(size == 0 ? 1 : size, static_cast<std::size_t>(alignment))) {
    return memory;
  }
  throw std::bad_alloc();
}

template <typename tAllocate, typename... tArguments>
void* allocateOrNull(tAllocate allocate, tArguments... arguments) noexcept {
  try {
    return allocate(arguments...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace kqvexilbdu::test {

tAllocationCounter::tAllocationCounter() noexcept : start_(allAllocations()) {}
tAllocationCounter::~tAllocationCounter() = default;
uint64_t tAllocationCounter::allocations() const noexcept { return allAllocations() - start_; }

}  // namespace kqvexilbdu::test

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(countedAllocate, size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(countedAllocate, size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return countedAllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return countedAllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(countedAllocateAligned, size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(countedAllocateAligned, size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { _aligned_free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { _aligned_free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  _aligned_free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  _aligned_free(memory);
}
