#include "tests/windows/heapImports.h"

#include <malloc.h>
#include <string.h>

#include <cstdlib>

namespace kqvexilbdu::test {
namespace {

thread_local uint64_t threadHeapCalls = 0;

struct tOriginals {
  void* allocate = nullptr;
  void* allocateZeroed = nullptr;
  void* reallocate = nullptr;
  void* duplicate = nullptr;
  void* allocateAligned = nullptr;
};
tOriginals originals;

template <typename tFunction, typename... tArguments>
auto countAndPassOn(void* original, tArguments... arguments) {
  ++threadHeapCalls;
  return reinterpret_cast<tFunction*>(original)(arguments...);
}

void* __cdecl countedMalloc(size_t size) {
  return countAndPassOn<decltype(std::malloc)>(originals.allocate, size);
}

void* __cdecl countedCalloc(size_t count, size_t size) {
  return countAndPassOn<decltype(std::calloc)>(originals.allocateZeroed, count, size);
}

void* __cdecl countedRealloc(void* memory, size_t size) {
  return countAndPassOn<decltype(std::realloc)>(originals.reallocate, memory, size);
}

char* __cdecl countedStrdup(const char* text) {
  return countAndPassOn<decltype(::_strdup)>(originals.duplicate, text);
}

void* __cdecl countedAlignedMalloc(size_t size, size_t alignment) {
  return countAndPassOn<decltype(::_aligned_malloc)>(originals.allocateAligned, size, alignment);
}

constexpr char kRuntime[] = "msvcrt.dll";

const tImportReplacement kTable[] = {
    {kRuntime, "malloc", replacementAddress(countedMalloc), &originals.allocate},
    {kRuntime, "calloc", replacementAddress(countedCalloc), &originals.allocateZeroed},
    {kRuntime, "realloc", replacementAddress(countedRealloc), &originals.reallocate},
    {kRuntime, "_strdup", replacementAddress(countedStrdup), &originals.duplicate},
    {kRuntime, "_aligned_malloc", replacementAddress(countedAlignedMalloc),
     &originals.allocateAligned},
};

}  // namespace

std::span<const tImportReplacement> countedHeapImports() { return kTable; }

uint64_t heapImportCallsOnThisThread() noexcept { return threadHeapCalls; }

}  // namespace kqvexilbdu::test
