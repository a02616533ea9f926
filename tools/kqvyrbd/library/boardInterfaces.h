// The boards behind the driver's device interfaces, as the library's own layers find them:
// each interface's path with the RIN and serial number that its board answers. The
// eighteen exported functions name a board by its RIN only; `info` shows where it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqvexilbdu::tool {

struct tBoardInterface {
  std::string path;
  uint32_t rin = 0;
  uint64_t serialNumber = 0;
  int32_t status = 0;  // the first error met while opening or asking this interface
};

// Every present interface of the board class, in the system's order. `listingStatus`, when
// given, gets the status of listing the class itself (access denied, no such class): a
// failed listing is no boards, and not the same as no boards being there.
std::vector<tBoardInterface> listBoardInterfaces(int32_t* listingStatus = nullptr);

}  // namespace kqvexilbdu::tool
