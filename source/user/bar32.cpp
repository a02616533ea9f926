// Single 32-bit registers behind the board's BAR region. The offset is the driver's to
// interpret: it goes to the driver unchanged, neither aligned nor range-tested here.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"
#include "source/user/keyDigest.h"

using kqvexilbdu::callBoard;
using kqvexilbdu::keyDigest;
using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readBar32(uint32_t rin, uint32_t offset, uint32_t* value) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(value != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        // Written on every path: 0 when no reply came, else the reply's value, also one
        // that came with a driver error.
        *value = board.readBar32(offset, record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeBar32(uint32_t rin, uint32_t offset, uint32_t value,
                                                    const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(key != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeBar32(offset, value, keyDigest(key), record);
      });
}
