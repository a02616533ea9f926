// A machine with simulated boards: owns the boards, registers their device interfaces
// with the emulated platform and takes them away again on destruction.
//
// Board N (1 to boardCount) has the interface path
//   \\?\pci#ven_1d0f&dev_c0de#board<N>#{ee4ab961-4758-44af-86ec-446a87e4574a}
// and, unless its state directory says otherwise, RIN N and serial number
// defaultSerialNumber(N). With a state directory, board N is kept in
// <stateDirectory>/board<N>/ (tSimulatedBoard::keepIn): loaded on construction when
// present (the saved identity and key digest win over the defaults), made there
// otherwise, and written as its requests change it. The system holds the directory's
// lock (tStateDirectoryLock) from construction to destruction, so that one program at a
// time uses it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/tStateFolder.h"
#include "sim/device/tSimulatedBoard.h"
#include "sim/state/tStateDirectoryLock.h"

namespace kqvexilbdu::emu {

class tSimulatedSystem {
 public:
  static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

  // Throws std::runtime_error when boards are being made in the state directory by another
  // program for longer than `lockWait`, a board's state there cannot be read or made, or a
  // board's
  // interface cannot be registered (a path already taken). A state that cannot be read
  // is left as it is.
  tSimulatedSystem(unsigned boardCount, std::string stateDirectory, uint32_t keyDigest,
                   std::chrono::milliseconds lockWait = kDefaultLockWait);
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

  // Writes what changed of every board's small state (tSimulatedBoard::save); false with
  // the first failure in `error` (when given). Without a state directory there is nothing
  // to save and it returns true.
  bool save(std::string* error = nullptr);

  // ---- scripted faults (sim/faults/, defined in systemFaults.cpp) ----------
  // The faults of the state directory; null without one, or where its fault record
  // cannot be had (a directory that may only be read).
  tFaultBook* faults() noexcept { return faults_.get(); }
  // Brings the boards in line with the directory's faults: each unplugged or back, all
  // made new after a reset. The process's every enumeration calls it.
  void followFaults();

  static std::string interfacePath(unsigned boardNumber);
  static uint64_t defaultSerialNumber(unsigned boardNumber);
  std::string boardDirectory(unsigned boardNumber) const;

 private:
  std::string stateDirectory_;
  tStateFolder directory_;  // the state directory, held open; every board is reached by it
  void startFaults();
  void stopFaults();
  std::unique_ptr<tFaultBook> faults_;  // outlives the boards, which follow it
  std::mutex followMutex_;
  // The change count last followed, and whether a board is away for a time (then looked at
  // on each call); written under followMutex_.
  std::atomic<uint64_t> followedChange_{~uint64_t{0}};
  std::atomic<bool> timedUnplug_{false};
  std::vector<std::unique_ptr<tSimulatedBoard>> boards_;
};

}  // namespace kqvexilbdu::emu
