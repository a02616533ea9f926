// Finding a board among the driver's device interfaces, by RIN or by serial number.
//
// Nothing is cached: every call lists the interfaces anew, opens them in the system's
// order and asks each board who it is. Every step below does nothing once the record
// holds an error, so the first error ends the search and stays the result.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"

namespace kqvexilbdu {
namespace {

using nKQORVO000::tDeviceInterfaceIterator;
using nKQORVO000::tDeviceInterfacePath;

// What kqVyrBD_getRINFromSerialNum stores when no board matched.
constexpr uint32_t kNoRin = 0xFFFFFFFF;

// Leaves `proxy` open on the first board whose serial number is `serialNum`; leaves it
// closed when none is. A board whose serial request fails counts as serial number 0,
// and that failure is nobody's business: it never reaches the record.
void openBoardBySerialNum(tInterfaceProxy_iVexilBD& proxy, uint64_t serialNum,
                          tStatusRecord& record) {
  tDeviceInterfaceIterator interfaces(kBoardInterfaceClass, record);
  tDeviceInterfacePath path;
  while (interfaces.hasInterface()) {
    path.clear();
    interfaces.getInterfacePath(path, record);
    proxy.open(path, record);
    // An interface that did not open is not asked: the request would go to the invalid
    // handle. It answers 0, as a failed request does; being closed, it is no match.
    const uint64_t answer = proxy.isOpen() ? proxy.getSerialNum() : 0;
    if (answer == serialNum) break;
    if (proxy.isOpen()) proxy.close();
    path.clear();
    interfaces.next();
  }
}

}  // namespace

void openBoardByRIN(tInterfaceProxy_iVexilBD& proxy, uint32_t rin, tStatusRecord& record) {
  if (record.holdsError()) return;
  {
    tDeviceInterfaceIterator interfaces(kBoardInterfaceClass, record);
    tDeviceInterfacePath path;
    while (interfaces.hasInterface()) {
      path.clear();
      interfaces.getInterfacePath(path, record);
      proxy.open(path, record);
      if (proxy.getRIN(record) == rin) {
        path.clear();
        return;  // the proxy stays open; the caller closes it
      }
      proxy.close();
      path.clear();
      interfaces.next();
    }
  }
  // The device information set is released before the board is declared missing.
  KQVYRBD_MERGE(record, kVyrStatusBoardNotFound, kClientFileName);
}

}  // namespace kqvexilbdu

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
    *rin = kqvexilbdu::kNoRin;
  }
  return record.code;
}
