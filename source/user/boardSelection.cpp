// Finding a board among the driver's device interfaces, by RIN or by serial number.
//
// Nothing is cached: every call lists the interfaces anew, opens them in the system's
// order and asks each board who it is. Every step below does nothing once the record
// holds an error, so the first error ends the search and stays the result.
#include "source/user/boardSelection.h"

#include "status/statusCodes.h"

namespace kqvexilbdu {
namespace {

using nKQORVO000::tDeviceInterfaceIterator;
using nKQORVO000::tDeviceInterfacePath;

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

}  // namespace

void openBoardBySerialNum(tInterfaceProxy_iVexilBD& proxy, uint64_t serialNum,
                          tStatusRecord& record) {
  stopAtWantedBoard(proxy, record, [&] {
    // An interface that did not open is not asked: the request would go to the invalid
    // handle. It answers 0, as a failed request does; being closed, it is no match.
    return (proxy.isOpen() ? proxy.getSerialNum() : 0) == serialNum;
  });
}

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
