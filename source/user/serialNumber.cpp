// kqVyrBD_getRINFromSerialNum: the RIN of the board with a serial number.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"

namespace {

// What kqVyrBD_getRINFromSerialNum stores when no board matched.
constexpr uint32_t kNoRin = 0xFFFFFFFF;

}  // namespace

using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_getRINFromSerialNum(uint64_t serialNum, uint32_t* rin) {
  tStatusRecord record;
  tArgumentTests tests(record);
  if (!tests.require(rin != nullptr)) return record.code;

  tInterfaceProxy_iVexilBD proxy;
  kqvexilbdu::openBoardBySerialNum(proxy, serialNum, record);
  // Found is what stays open, not what compared equal: a board that did not open
  // answers 0 and must not be taken for a wanted serial number 0.
  if (proxy.isOpen()) {
    *rin = proxy.getRIN(record);
    proxy.close();
  } else {
    KQVYRBD_MERGE(record, kqvexilbdu::kVyrStatusBoardNotFound, kqvexilbdu::kClientFileName);
    *rin = kNoRin;
  }
  return record.code;
}
