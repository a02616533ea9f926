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

// Opens the interfaces of the board class in the system's order until `isWanted()` says
// that the board behind the open one is wanted; every other interface is closed again.
// True when the search stopped there, with the proxy left as it is: open on the wanted
// board, or closed when an error has already stopped every step.
template <typename tIsWanted>
bool stopAtWantedBoard(tInterfaceProxy_iVexilBD& proxy, tStatusRecord& record,
                       tIsWanted&& isWanted) {
  tDeviceInterfaceIterator interfaces(kBoardInterfaceClass, record);
  tDeviceInterfacePath path;
  while (interfaces.hasInterface()) {
    path.clear();
    interfaces.getInterfacePath(path, record);
    proxy.open(path, record);
    if (isWanted()) return true;
    proxy.close();
    path.clear();
    interfaces.next();
  }
  return false;
}

// Leaves `proxy` open on the first board whose serial number is `serialNum`; leaves it
// closed when none is. A board whose serial request fails counts as serial number 0,
// and that failure is nobody's business: it never reaches the record.
void openBoardBySerialNum(tInterfaceProxy_iVexilBD& proxy, uint64_t serialNum,
                          tStatusRecord& record) {
  stopAtWantedBoard(proxy, record, [&] {
    // An interface that did not open is not asked: the request would go to the invalid
    // handle. It answers 0, as a failed request does; being closed, it is no match.
    return (proxy.isOpen() ? proxy.getSerialNum() : 0) == serialNum;
  });
}

}  // namespace

// Once the record holds an error, getRIN answers 0 without asking, so a wanted RIN of 0
// stops the search at the first error; any other RIN runs the list to its end.
void openBoardByRIN(tInterfaceProxy_iVexilBD& proxy, uint32_t rin, tStatusRecord& record) {
  if (record.holdsError()) return;
  if (stopAtWantedBoard(proxy, record, [&] { return proxy.getRIN(record) == rin; })) {
    return;  // the proxy stays open; the caller closes it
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
