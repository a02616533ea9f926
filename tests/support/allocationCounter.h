// Counts the heap allocations (operator new in all its forms) made on the current
// thread while a counter is alive. Linked into a test program, it replaces the global
// allocation functions of the whole process, the library's included.
#pragma once

#include <cstdint>

namespace kqvexilbdu::test {

class tAllocationCounter {
 public:
  tAllocationCounter() noexcept;
  ~tAllocationCounter();
  tAllocationCounter(const tAllocationCounter&) = delete;
  tAllocationCounter& operator=(const tAllocationCounter&) = delete;

  uint64_t allocations() const noexcept;

 private:
  uint64_t start_;
};

}  // namespace kqvexilbdu::test
