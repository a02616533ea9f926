// The demo's two simulated boards in memory, made for the tour whatever the options and
// the environment say, so that the tour always starts from fresh boards and never touches
// boards in a state directory. Away from Windows they are made in the process, on the
// emulated platform that the linked library uses (tourSystemLinked.cpp); on Windows the
// simulation DLL makes them (simulatedBoardsWindows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kqvexilbdu::tool {

class tTourSystem {
 public:
  static constexpr unsigned kBoardCount = 2;

  // Throws tToolError when the boards cannot be made.
  tTourSystem();
  ~tTourSystem();
  tTourSystem(const tTourSystem&) = delete;
  tTourSystem& operator=(const tTourSystem&) = delete;

  // The boards' serial numbers, board 1 first.
  std::vector<uint64_t> serialNumbers() const;

 private:
  struct tBoards;
  std::unique_ptr<tBoards> boards_;
};

}  // namespace kqvexilbdu::tool
