// The seventeen exported board functions as data: how to call each with valid
// arguments, and what its request must carry, so that one table-driven test covers
// every function in the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kqvexilbdu::test {

// The RIN of the board the tables call.
inline constexpr uint32_t kTableRin = 7;
// A key and its digest (CityHash32 of the key's bytes).
inline constexpr const char kKey[] = "key";
inline constexpr uint32_t kKeyDigest = 0x1096a99d;
inline constexpr uint32_t kEmptyKeyDigest = 0xdc56d17a;

// The output arguments of every function, preset to values that no call in the tests
// stores, so that a test can tell exactly which outputs a call wrote.
struct tOutputs {
  uint32_t frequency = 0xF00DF00D;
  uint8_t detected = 0xDD;
  double reading = -12345.5;
  uint32_t value = 0xDEADBEEF;
  uint32_t bytesRead = 0xBEEFCAFE;

  bool operator==(const tOutputs&) const = default;
};

// A field of a request's input: `width` bytes at `offset`, little-endian.
struct tField {
  size_t offset;
  size_t width;
  uint64_t value;
};

struct tBoardFunction {
  std::string name;
  uint32_t code;  // the request the function sends
  uint32_t inputLength;
  uint32_t outputLength;
  // Calls the function for `rin` with the table's valid arguments and `key` (ignored by
  // functions that take none).
  int32_t (*call)(uint32_t rin, const char* key, tOutputs& outputs);
  std::vector<tField> arguments;  // every argument field of the input
  size_t statusInOffset;
  std::optional<size_t> digestOffset;  // for write and modify functions
};

void PrintTo(const tBoardFunction& function, std::ostream* out);

const std::vector<tBoardFunction>& boardFunctions();
// Only the functions that take a key.
std::vector<tBoardFunction> keyedBoardFunctions();

// The caller buffers the table's transfers point at; the tests check their addresses
// and that a call that must not touch them leaves their bytes alone.
inline constexpr size_t kBufferSize = 128;
inline constexpr uint8_t kBufferFill = 0x5C;
uint8_t* readBuffer();
const uint8_t* writeBuffer();
// Fills the read buffer with kBufferFill again.
void refillReadBuffer();
// True when every byte of the read buffer is still kBufferFill.
bool readBufferUntouched();

}  // namespace kqvexilbdu::test
