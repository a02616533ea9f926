// An emulated device for the transport's tests. It records what reaches it, answers
// ordinary requests as configured (reply, fail, or leave pending and complete late), and
// plays the driver's side of the hold/release pair.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

// The board driver's interface class, and paths under which tests register devices.
inline constexpr GUID kBoardClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};
inline constexpr char kBoardPath[] = "\\\\?\\emulated#vexilbd#board0#{ee4ab961}";
inline constexpr char kOtherBoardPath[] = "\\\\?\\emulated#vexilbd#board1#{ee4ab961}";

enum class eRequestKind { kControl, kRead, kWrite };

// How the device answers a request that is not part of the hold/release pair.
enum class eReply {
  kComplete,      // copy the reply into the output; a write reports its whole input
  kFail,          // fail with the configured error
  kLeavePending,  // leave it pending; completeLate() finishes it
};

// How a hold request ends.
enum class eHold {
  kUntilRelease,     // hand back the value, keep the request until released or cancelled
  kFailBeforeValue,  // fail at once, without handing back a value
  kFailAtRelease,    // hand back the value; the release ends the hold with an error
};

struct tSeenRequest {
  eRequestKind kind;
  DWORD code;
  const void* input;
  DWORD inputLength;
  void* output;
  DWORD outputLength;
  std::array<uint8_t, 32> inputBytes;  // the first bytes of the input
};

class tTestDevice final : public emu::iEmulatedDevice {
 public:
  static constexpr uint64_t kHeldValue = 0x0123456789ABCDEFu;
  static constexpr size_t kReplyCapacity = 64;
  static constexpr size_t kLogCapacity = 16;

  // Configuration: set before the requests it concerns are sent.
  void refuseOpens(DWORD error) { openError_ = error; }
  void replyWith(const void* data, DWORD length);
  void failWith(DWORD error);
  void leavePending() { reply_ = eReply::kLeavePending; }
  void holdAs(eHold behaviour, DWORD error = ERROR_ACCESS_DENIED);
  void refuseReleases(DWORD error) { releaseError_ = error; }

  // Completes the request left pending, from any thread, with the configured reply;
  // returns what the platform answered (ERROR_OPERATION_ABORTED once it was cancelled).
  DWORD completeLate(DWORD bytes, DWORD error);
  // Ends a held request with the configured hold error, as a driver may do on its own.
  void endHold();

  // What reached the device.
  size_t requestCount() const;
  tSeenRequest request(size_t index) const;
  unsigned opens() const { return opens_; }
  unsigned closes() const { return closes_; }
  unsigned cancels() const { return cancels_; }
  DWORD openAccess() const { return openAccess_; }
  DWORD openShare() const { return openShare_; }
  DWORD openFlags() const { return openFlags_; }
  // Positions of the last open and close on a clock that all test devices share.
  unsigned openedAt() const { return openedAt_; }
  unsigned closedAt() const { return closedAt_; }

  DWORD open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) override;
  void close() override;
  DWORD control(emu::tIoRequest& request) override;
  DWORD read(emu::tIoRequest& request) override;
  DWORD write(emu::tIoRequest& request) override;
  void cancel(emu::tIoRequest& request) override;

 private:
  void remember(eRequestKind kind, const emu::tIoRequest& request);
  DWORD answer(eRequestKind kind, emu::tIoRequest& request);
  DWORD hold(const emu::tIoRequest& request);
  DWORD release(const emu::tIoRequest& request);

  DWORD openError_ = ERROR_SUCCESS;
  eReply reply_ = eReply::kComplete;
  DWORD failError_ = ERROR_GEN_FAILURE;
  std::array<uint8_t, kReplyCapacity> replyBytes_{};
  DWORD replyLength_ = 0;
  eHold holdBehaviour_ = eHold::kUntilRelease;
  DWORD holdError_ = ERROR_ACCESS_DENIED;
  DWORD releaseError_ = ERROR_SUCCESS;

  std::atomic<unsigned> opens_{0}, closes_{0}, cancels_{0};
  std::atomic<unsigned> openedAt_{0}, closedAt_{0};
  DWORD openAccess_ = 0, openShare_ = 0, openFlags_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable holdChanged_;
  std::array<tSeenRequest, kLogCapacity> log_{};
  size_t logCount_ = 0;
  emu::tPendingToken pendingToken_ = 0;
  bool holding_ = false;
  bool released_ = false;
  bool cancelled_ = false;
  bool ended_ = false;
};

}  // namespace kqvexilbdu::test
