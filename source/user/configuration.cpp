// Configuring the board's programmable devices: the CPLD, an FPGA image in SDRAM, and
// the reconfiguration of the PCIe device. Each is one request; the library neither looks
// into the data nor waits for the board after a reconfiguration.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"
#include "source/user/keyDigest.h"

using kqvexilbdu::callBoard;
using kqvexilbdu::keyDigest;
using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_flashCpld(uint32_t rin, const void* buffer,
                                                   uint32_t length, const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.requireBlockAndKey(buffer, length, key); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.flashCpld(buffer, length, keyDigest(key), record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeFpgaImageToSdram(uint32_t rin, const void* buffer,
                                                               uint32_t length, uint8_t imageFlag,
                                                               const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.requireBlockAndKey(buffer, length, key); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeFpgaImageToSdram(buffer, length, imageFlag, keyDigest(key), record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_reconfigurePCIeDeviceFromFlash(uint32_t rin,
                                                                        uint32_t reconfigParam1,
                                                                        uint32_t reconfigParam2,
                                                                        const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(key != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.reconfigurePCIeDeviceFromFlash(reconfigParam1, reconfigParam2, keyDigest(key),
                                             record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_reconfigurePCIeDeviceFromSdram(uint32_t rin,
                                                                        uint32_t reconfigParam,
                                                                        const char* key) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(key != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.reconfigurePCIeDeviceFromSdram(reconfigParam, keyDigest(key), record);
      });
}
