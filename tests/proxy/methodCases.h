// The nineteen proxy methods as the tests see them: each called with its own distinct
// argument values, with the bytes the driver must receive for that call and where the
// reply's fields sit. The layouts are written out here by offset, apart from the
// structures the proxy uses, so that a wrong structure shows as a wrong byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "status/tStatusRecord.h"

namespace kqvexilbdu::test {

// One argument field of an input buffer, little-endian.
struct tInputField {
  uint32_t offset;
  uint32_t width;
  uint64_t value;
};

// Calls the method and gives back what its caller then holds: the returned value, or the
// value of the result variable (for a method that fills one through a pointer), or 0.
using tMethodCall = uint64_t (*)(tInterfaceProxy_iVexilBD& proxy, tStatusRecord& record);

struct tMethodCase {
  const char* name;
  uint32_t code;
  uint32_t inputLength;
  uint32_t outputLength;
  std::vector<tInputField> fields;  // every argument field; all other bytes are reserved
  int32_t statusInOffset;           // -1: the request has no input
  int32_t statusOutOffset;          // -1: the reply carries no status
  int32_t resultOffset;             // -1: no result
  uint32_t resultWidth;
  uint64_t undelivered;  // what the caller holds when no reply reached it
  tMethodCall call;
};

// In slot order.
const std::vector<tMethodCase>& methodCases();

// The result value every scripted reply carries, cut to the case's result width.
inline constexpr uint64_t kReplyResult = 0x0123456789ABCDEFull;
uint64_t expectedResult(const tMethodCase& method);

// A reply of the case's output length with `result` at the result offset and `statusOut`.
std::array<uint8_t, 8> replyFor(const tMethodCase& method, uint64_t result, int32_t statusOut);

uint64_t readLittleEndian(const uint8_t* bytes, uint32_t width);

}  // namespace kqvexilbdu::test
