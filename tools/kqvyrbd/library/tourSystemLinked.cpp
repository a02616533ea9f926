#include <stdexcept>
#include <string>

#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/library/tourSystem.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

struct tTourSystem::tBoards {
  emu::tSimulatedSystem system{kBoardCount, "", emu::simulatedBoardKeyDigest()};
};

tTourSystem::tTourSystem() {
  try {
    boards_ = std::make_unique<tBoards>();
  } catch (const std::exception& failure) {
    throw tToolError(std::string("cannot make the tour's boards: ") + failure.what());
  }
}

tTourSystem::~tTourSystem() = default;

std::vector<uint64_t> tTourSystem::serialNumbers() const {
  std::vector<uint64_t> serials;
  for (size_t index = 0; index < boards_->system.boardCount(); ++index) {
    serials.push_back(boards_->system.board(index).identity().serialNumber);
  }
  return serials;
}

}  // namespace kqvexilbdu::tool
