// The frame that every exported board function runs: a fresh status record, the
// argument tests, a proxy on the stack, board selection by RIN, the one request, and
// the record's code as the result. Nothing outlives the call.
#pragma once

#include <cstdint>

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "source/user/boardSelection.h"
#include "status/statusCodes.h"
#include "status/tStatusRecord.h"

// The line of the calling statement, as a default argument. std::source_location would
// say the same, but not every compiler we build with has it yet.
#define KQVYRBD_CALLER_LINE __builtin_LINE()

// What the library's file carries before its version and a NUL ("kqVyrBDu library version
// 1.0.0"), where a program finds the version without a call. A literal, not an object, so
// that it reaches the file only as part of the whole mark (client.cpp): a bare copy there
// would be found first.
#define KQVYRBDU_VERSION_MARK_PREFIX "kqVyrBDu library version "

namespace kqvexilbdu {

// The argument tests of one call. Each test names the line it stands on, so that a
// rejected argument is recorded with that line.
class tArgumentTests {
 public:
  explicit tArgumentTests(tStatusRecord& record) noexcept : record_(record) {}

  // True when `accepted`; otherwise merges -52005 with the caller's line and is false.
  bool require(bool accepted, int32_t line = KQVYRBD_CALLER_LINE) noexcept;

  // The tests of every function that hands the driver a block to read together with a
  // key, in their order: the buffer is not null, the length not 0, the key not null.
  bool requireBlockAndKey(const void* buffer, uint32_t length, const char* key,
                          int32_t line = KQVYRBD_CALLER_LINE) noexcept {
    return require(buffer != nullptr, line) && require(length != 0, line) &&
           require(key != nullptr, line);
  }

 private:
  tStatusRecord& record_;
};

// For the one function that tests none of its arguments.
inline constexpr auto kNoArgumentTests = [](tArgumentTests&) noexcept { return true; };

// Runs one exported board function. `testArguments(tArgumentTests&)` returns false at
// the first rejected argument, and the call then ends with -52005 before any system
// call. Otherwise the board is selected and `useBoard(proxy, record)` sends the request
// and stores the outputs; it runs also when the selection failed, since the proxy's
// methods then send nothing and value outputs still receive their failure value. The
// code is read before the proxy closes the interface on leaving.
template <typename tTestArguments, typename tUseBoard>
int32_t callBoard(uint32_t rin, tTestArguments&& testArguments, tUseBoard&& useBoard) {
  tStatusRecord record;
  tArgumentTests tests(record);
  if (!testArguments(tests)) return record.code;
  tInterfaceProxy_iVexilBD proxy;
  openBoardByRIN(proxy, rin, record);
  useBoard(proxy, record);
  return record.code;
}

}  // namespace kqvexilbdu
