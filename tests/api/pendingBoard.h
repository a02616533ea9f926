// A board whose driver leaves every request but the identity requests pending, and
// completes it later from a thread of its own unless it has been cancelled by then. It
// allocates nothing on the caller's thread, so that a test can count the library's
// allocations there.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/api/testBoard.h"

namespace kqvexilbdu::test {

class tPendingBoard final : public emu::iEmulatedDevice {
 public:
  // Answers as tTestBoard(rin, serialNum) does; a pending request is completed
  // `completionDelay` after it was left pending.
  tPendingBoard(uint32_t rin, uint64_t serialNum, std::chrono::milliseconds completionDelay);
  ~tPendingBoard() override;  // completes nothing more, and ends its thread
  tPendingBoard(const tPendingBoard&) = delete;
  tPendingBoard& operator=(const tPendingBoard&) = delete;

  DWORD open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) override;
  DWORD control(emu::tIoRequest& request) override;

 private:
  static constexpr size_t kReplyCapacity = 64;  // the longest reply of the driver's requests

  struct tLateReply {
    emu::tPendingToken token = 0;  // 0: none is pending
    std::array<uint8_t, kReplyCapacity> reply{};
    DWORD length = 0;
    DWORD bytes = 0;
    std::chrono::steady_clock::time_point due;
  };
  void completeLateReply();

  tTestBoard answers_;
  const std::chrono::milliseconds completionDelay_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The library sends a board one request at a time, and none after one it has cancelled.
  tLateReply late_{};
  bool ending_ = false;
  std::thread completer_;
};

}  // namespace kqvexilbdu::test
