// Flash memory: read, write and clear, each one request. Pages, sectors, erasing and
// verifying are the driver's business; the library passes the values on unchanged.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"
#include "source/user/keyDigest.h"

using kqvexilbdu::callBoard;
using kqvexilbdu::keyDigest;
using kqvexilbdu::kNoArgumentTests;
using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

// Tests nothing: a null buffer or a zero length goes to the driver, which answers it.
extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readFlash(uint32_t rin, uint32_t flashParam1,
                                                   uint32_t flashParam2, void* buffer,
                                                   uint32_t length, uint8_t flashFlag) {
  return callBoard(rin, kNoArgumentTests,
                   [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
                     board.readFlash(flashParam1, flashParam2, buffer, length, flashFlag, record);
                   });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeFlash(uint32_t rin, uint32_t flashParam1,
                                                    uint32_t flashParam2, const void* buffer,
                                                    uint32_t length, uint8_t flashFlag,
                                                    uint8_t flashFlag2, const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.requireBlockAndKey(buffer, length, key); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeFlash(flashParam1, flashParam2, buffer, length, flashFlag, flashFlag2,
                         keyDigest(key), record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_clearFlash(uint32_t rin, uint32_t flashParam1,
                                                    uint32_t flashParam2, uint32_t length,
                                                    uint8_t flashFlag, const char* key) {
  return callBoard(
      rin,
      [&](tArgumentTests& test) {
        return test.require(length != 0) && test.require(key != nullptr);
      },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.clearFlash(flashParam1, flashParam2, length, flashFlag, keyDigest(key), record);
      });
}
