#include "tools/kqvyrbd/boardListing.h"

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "protons/enumeration/windows/tDeviceInterfaceIterator.h"
#include "source/user/client.h"

namespace kqvexilbdu::tool {

// Every interface gets a record of its own, so that one board that fails to answer does not
// hide the boards after it; the library's search would stop there, and the list says so
// in that board's status.
tBoardListing listBoardInterfaces() {
  tBoardListing listing;
  tStatusRecord enumeration;
  nKQORVO000::tDeviceInterfaceIterator interfaces(kBoardInterfaceClass, enumeration);
  while (interfaces.hasInterface()) {
    tStatusRecord record;
    nKQORVO000::tDeviceInterfacePath path;
    path.clear();
    interfaces.getInterfacePath(path, record);
    tListedBoard board;
    if (path.length > 0) board.path.assign(path.text, path.length - 1);  // without the NUL
    tInterfaceProxy_iVexilBD proxy;
    proxy.open(path, record);
    board.rin = proxy.getRIN(record);
    board.serialNumber = proxy.isOpen() ? proxy.getSerialNum() : 0;
    board.status = record.code;
    listing.boards.push_back(std::move(board));
    interfaces.next();
  }
  listing.status = enumeration.code;
  return listing;
}

}  // namespace kqvexilbdu::tool

#if !defined(_WIN32)
namespace kqvexilbdu::tool {

// One emulated platform serves the library and these layers in the process: simulated
// boards are listed as any others.
tBoardListing listBoards(const tSimulatedBoards*) { return listBoardInterfaces(); }

}  // namespace kqvexilbdu::tool
#endif
