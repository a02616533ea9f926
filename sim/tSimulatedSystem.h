// A machine with simulated boards: owns the boards, registers their device interfaces
// with the emulated platform and takes them away again on destruction.
//
// Board N (1 to boardCount) has the interface path
//   \\?\pci#ven_1d0f&dev_c0de#board<N>#{ee4ab961-4758-44af-86ec-446a87e4574a}
// and, unless its state directory says otherwise, RIN N and serial number
// defaultSerialNumber(N). With a state directory, board N keeps its state in
// <stateDirectory>/board<N>/: loaded on construction when present (the saved identity
// and key digest win over the defaults), saved by save() and on destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/tSimulatedBoard.h"

namespace kqvexilbdu::emu {

class tSimulatedSystem {
 public:
  // Throws std::runtime_error when a board's saved state cannot be read or its interface
  // cannot be registered (a path already taken).
  tSimulatedSystem(unsigned boardCount, std::string stateDirectory, uint32_t keyDigest);
  // Saves (when there is a state directory; failures are dropped, call save() to see
  // them) and removes every board.
  ~tSimulatedSystem();
  tSimulatedSystem(const tSimulatedSystem&) = delete;
  tSimulatedSystem& operator=(const tSimulatedSystem&) = delete;

  size_t boardCount() const noexcept { return boards_.size(); }
  // `index` counts from 0; board(0) is board 1.
  tSimulatedBoard& board(size_t index) { return *boards_.at(index); }
  // The board with `rin`, or null.
  tSimulatedBoard* findBoard(uint32_t rin);
  const std::string& stateDirectory() const noexcept { return stateDirectory_; }

  // Saves every board; false with the first failure in `error` (when given). Without a
  // state directory there is nothing to save and it returns true.
  bool save(std::string* error = nullptr) const;

  static std::string interfacePath(unsigned boardNumber);
  static uint64_t defaultSerialNumber(unsigned boardNumber);
  std::string boardDirectory(unsigned boardNumber) const;

 private:
  std::string stateDirectory_;
  std::vector<std::unique_ptr<tSimulatedBoard>> boards_;
};

}  // namespace kqvexilbdu::emu
