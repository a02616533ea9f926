#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/library/libraryBinding.h"

namespace kqvexilbdu::tool {

void bindLibrary(eLibraryBuild) {}

// One emulated platform serves the library and the tool's layers in the process: simulated
// boards are listed as any others.
std::vector<tBoardInterface> listBoards(const tSimulatedBoards*, int32_t* listingStatus) {
  return listBoardInterfaces(listingStatus);
}

}  // namespace kqvexilbdu::tool
