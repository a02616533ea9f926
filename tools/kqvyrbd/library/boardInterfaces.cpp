#include "tools/kqvyrbd/library/boardInterfaces.h"

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "protons/enumeration/windows/tDeviceInterfaceIterator.h"
#include "source/user/boardSelection.h"

namespace kqvexilbdu::tool {

std::vector<tBoardInterface> listBoardInterfaces(int32_t* listingStatus) {
  std::vector<tBoardInterface> found;
  tStatusRecord listing;
  nKQORVO000::tDeviceInterfaceIterator interfaces(kBoardInterfaceClass, listing);
  if (listingStatus != nullptr) *listingStatus = listing.code;
  nKQORVO000::tDeviceInterfacePath path;
  while (interfaces.hasInterface()) {
    tStatusRecord record;
    path.clear();
    interfaces.getInterfacePath(path, record);
    tBoardInterface board;
    board.path.assign(path.text, path.length > 0 ? path.length - 1 : 0);
    tInterfaceProxy_iVexilBD proxy;
    proxy.open(path, record);
    board.rin = proxy.getRIN(record);
    // Asked only of an open interface; a failed serial request answers 0.
    board.serialNumber = proxy.isOpen() ? proxy.getSerialNum() : 0;
    board.status = record.code;
    found.push_back(std::move(board));
    interfaces.next();
  }
  return found;
}

}  // namespace kqvexilbdu::tool
