#include "tests/fuzz/fuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace kqvexilbdu::fuzz {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz finding: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace kqvexilbdu::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kqvexilbdu::fuzz::tFuzzInput input(data, size);
  kqvexilbdu::fuzz::fuzzOne(input);
  return 0;
}
