// The boards that the library finds, listed the way it finds them: the device interfaces
// of the board's class in the system's order, each opened and asked for its RIN and serial
// number with the library's own enumeration and requests (its layers are linked into the
// tool for this; the eighteen exports give no listing).
//
// The tool's own copy of those layers reaches the same boards as the library when both
// stand on the same platform: the system's SetupAPI and driver on Windows, the one emulated
// platform of the process elsewhere. A simulation DLL on Windows carries its platform
// inside; its boards are listed from their settings instead (simulatedListing.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqvexilbdu::tool {

struct tListedBoard {
  std::string path;           // the device interface path
  uint32_t rin = 0;           // 0 when the board could not be asked
  uint64_t serialNumber = 0;  // 0 when it did not answer, as the library counts it
  int32_t status = 0;         // the first error or warning met for this interface
};

struct tBoardListing {
  std::vector<tListedBoard> boards;
  int32_t status = 0;  // the enumeration's own status
};

tBoardListing listBoardInterfaces();

class tSimulatedBoards;

// The boards a command works on: listBoardInterfaces(), or for simulated boards that live
// inside a simulation DLL, the boards their settings make (`simulated` is then not null).
tBoardListing listBoards(const tSimulatedBoards* simulated);

}  // namespace kqvexilbdu::tool
