#include "sim/device/tSimulatedSystem.h"

#include <filesystem>
#include <stdexcept>

#include "sim/state/boardStateFile.h"
#include "sim/state/tStateDirectoryLock.h"

namespace kqvexilbdu::emu {

tSimulatedSystem::tSimulatedSystem(unsigned boardCount, std::string stateDirectory,
                                   uint32_t keyDigest, std::chrono::milliseconds lockWait)
    : stateDirectory_(std::move(stateDirectory)) {
  std::string error;
  if (!stateDirectory_.empty() && !tStateFolder::open(stateDirectory_, true, directory_, error)) {
    throw std::runtime_error(error);
  }
  // Boards that are all there are only opened: nothing is locked, so that no process (one
  // that may only read the folder included) can hold up another. Making any takes the
  // directory's lock for the making alone, and so does a board whose lock a reboot left
  // (its lock is made anew).
  tStateDirectoryLock making;
  for (unsigned number = 1; directory_.isOpen() && number <= boardCount; ++number) {
    if (hasSharedBoardState(directory_, boardFolderName(number)) &&
        !hasRecordOfAnotherBoot(directory_, boardFolderName(number))) {
      continue;
    }
    if (!making.acquire(directory_, lockWait, error)) {
      throw std::runtime_error(error);
    }
    break;
  }
  for (unsigned number = 1; number <= boardCount; ++number) {
    const tBoardIdentity identity{number, defaultSerialNumber(number)};
    auto board = std::make_unique<tSimulatedBoard>(identity, keyDigest, interfacePath(number));
    if (directory_.isOpen() && !board->keepIn(directory_, boardFolderName(number), &error)) {
      throw std::runtime_error("simulated board " + std::to_string(number) + ": " + error);
    }
    if (!board->plugIn()) {
      throw std::runtime_error("cannot register the simulated board at " + board->path());
    }
    boards_.push_back(std::move(board));
  }
  startFaults();
}

tSimulatedSystem::~tSimulatedSystem() {
  stopFaults();
  save();
  for (auto& board : boards_) board->unplug();
}

tSimulatedBoard* tSimulatedSystem::findBoard(uint32_t rin) {
  for (auto& board : boards_) {
    if (board->identity().rin == rin) return board.get();
  }
  return nullptr;
}

bool tSimulatedSystem::save(std::string* error) {
  for (auto& board : boards_) {
    if (!board->save(error)) return false;
  }
  return true;
}

std::string tSimulatedSystem::interfacePath(unsigned boardNumber) {
  return "\\\\?\\pci#ven_1d0f&dev_c0de#board" + std::to_string(boardNumber) +
         "#{ee4ab961-4758-44af-86ec-446a87e4574a}";
}

// Serial numbers look like a maker's: a fixed prefix, then the board number.
uint64_t tSimulatedSystem::defaultSerialNumber(unsigned boardNumber) {
  return 0x4B51'5600'0000'0000ull + uint64_t{boardNumber} * 0x1'0001ull;
}

std::string tSimulatedSystem::boardDirectory(unsigned boardNumber) const {
  if (stateDirectory_.empty()) return {};
  return (std::filesystem::path(stateDirectory_) / boardFolderName(boardNumber)).string();
}

}  // namespace kqvexilbdu::emu
