// Block transfers to and from the board's SDRAM and the driver's byte stream. The data
// never passes through the library: each request carries the address of the caller's
// buffer and its length, and the driver reads or fills that memory during the call.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"
#include "source/user/keyDigest.h"

using kqvexilbdu::callBoard;
using kqvexilbdu::keyDigest;
using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readSdram(uint32_t rin, uint32_t address, void* buffer,
                                                   uint32_t length) {
  return callBoard(
      rin,
      [&](tArgumentTests& test) {
        return test.require(buffer != nullptr) && test.require(length != 0);
      },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.readSdram(address, buffer, length, record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeSdram(uint32_t rin, uint32_t address,
                                                    const void* buffer, uint32_t length,
                                                    const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.requireBlockAndKey(buffer, length, key); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeSdram(address, buffer, length, keyDigest(key), record);
      });
}

// The one transfer that accepts a length of 0; the driver answers it like any other.
// `bytesRead` is written only when the driver answered: the caller's value stays
// otherwise.
extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readByteStream(uint32_t rin, uint32_t streamParam1,
                                                        uint32_t streamParam2,
                                                        uint32_t streamParam3, void* buffer,
                                                        uint32_t length, uint32_t* bytesRead) {
  return callBoard(
      rin,
      [&](tArgumentTests& test) {
        return test.require(bytesRead != nullptr) && test.require(buffer != nullptr);
      },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.readByteStream(streamParam1, streamParam2, streamParam3, buffer, length, bytesRead,
                             record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeByteStream(uint32_t rin, uint32_t streamParam1,
                                                         uint32_t streamParam2,
                                                         uint32_t streamParam3, const void* buffer,
                                                         uint32_t length, uint8_t streamFlag,
                                                         const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.requireBlockAndKey(buffer, length, key); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeByteStream(streamParam1, streamParam2, streamParam3, buffer, length, streamFlag,
                              keyDigest(key), record);
      });
}
