// Reading a fuzzer's input as fields, for the fuzz targets: every read succeeds, with
// zeros once the input is used up, so that any input is a case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kqvexilbdu::fuzz {

class tFuzzInput {
 public:
  tFuzzInput(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

  template <typename tValue>
  tValue take() noexcept {
    tValue value{};
    const size_t length = size_ < sizeof value ? size_ : sizeof value;
    if (length > 0) std::memcpy(&value, data_, length);
    data_ += length;
    size_ -= length;
    return value;
  }
  // A block of `length` bytes, or what is left when less is.
  std::string takeBytes(size_t length) {
    if (length > size_) length = size_;
    std::string bytes(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return bytes;
  }
  std::string rest() { return takeBytes(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Stops the run as a finding, with what was violated.
[[noreturn]] void fail(const char* what, const std::string& detail = {});

// One case of the fuzz target: each target defines it; fuzzInput.cpp hands it every input.
void fuzzOne(tFuzzInput& input);

}  // namespace kqvexilbdu::fuzz
