// An emulated device whose answers a test sets up beforehand, and which records what
// reached it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

inline constexpr GUID kTestClass = {0x5a7e1c01, 0x21d4, 0x4f0b, {0x9a, 1, 2, 3, 4, 5, 6, 7}};
inline constexpr GUID kOtherClass = {0x5a7e1c02, 0x21d4, 0x4f0b, {0x9a, 1, 2, 3, 4, 5, 6, 8}};

class tScriptedDevice : public emu::iEmulatedDevice {
 public:
  enum class eMode {
    kAnswer,  // copy `reply` into the output and return `answerError`
    kPend,    // take a token and return ERROR_IO_PENDING
    kBlock,   // stay inside control until cancelled or released, then return `blockResult`
  };

  // Set up by the test before the requests.
  DWORD openError = ERROR_SUCCESS;
  eMode mode = eMode::kAnswer;
  DWORD answerError = ERROR_SUCCESS;
  uint8_t reply[64] = {};
  DWORD replyLength = 0;
  bool supportsReadWrite = true;

  // Recorded.
  std::atomic<int> opens{0}, closes{0}, requests{0}, cancels{0};
  DWORD openedAccess = 0, openedShare = 0, openedFlags = 0;
  emu::tIoRequest lastRequest{};
  std::atomic<emu::tPendingToken> token{0};
  std::atomic<emu::tIoRequest*> cancelledRequest{nullptr};

  void setReply(const void* bytes, DWORD length) {
    std::memcpy(reply, bytes, length);
    replyLength = length;
  }

  DWORD open(DWORD access, DWORD share, DWORD flags) override {
    ++opens;
    openedAccess = access;
    openedShare = share;
    openedFlags = flags;
    return openError;
  }
  void close() override { ++closes; }
  DWORD control(emu::tIoRequest& request) override { return answer(request); }
  DWORD read(emu::tIoRequest& request) override {
    return supportsReadWrite ? answer(request) : iEmulatedDevice::read(request);
  }
  DWORD write(emu::tIoRequest& request) override {
    return supportsReadWrite ? answer(request) : iEmulatedDevice::write(request);
  }

  void cancel(emu::tIoRequest& request) override {
    ++cancels;
    cancelledRequest = &request;
    std::lock_guard guard(blockMutex_);
    released_ = true;
    blockResult_ = ERROR_OPERATION_ABORTED;
    blockChanged_.notify_all();
  }

  // For kBlock: waits until a request sits inside control, and lets it go with `result`.
  void waitUntilBlocked() {
    std::unique_lock lock(blockMutex_);
    blockChanged_.wait(lock, [this] { return blocked_; });
  }
  void release(DWORD result) {
    std::lock_guard guard(blockMutex_);
    released_ = true;
    blockResult_ = result;
    blockChanged_.notify_all();
  }

 private:
  DWORD answer(emu::tIoRequest& request) {
    ++requests;
    lastRequest = request;
    switch (mode) {
      case eMode::kPend:
        token = emu::pendRequest(request);
        return ERROR_IO_PENDING;
      case eMode::kBlock:
        return block();
      case eMode::kAnswer:
        break;
    }
    const DWORD length = replyLength < request.outputLength ? replyLength : request.outputLength;
    if (length > 0) std::memcpy(request.output, reply, length);
    request.bytesReturned = request.output != nullptr ? length : request.inputLength;
    return answerError;
  }

  DWORD block() {
    std::unique_lock lock(blockMutex_);
    blocked_ = true;
    blockChanged_.notify_all();
    blockChanged_.wait(lock, [this] { return released_; });
    blocked_ = false;
    released_ = false;
    return blockResult_;
  }

  std::mutex blockMutex_;
  std::condition_variable blockChanged_;
  bool blocked_ = false;
  bool released_ = false;
  DWORD blockResult_ = ERROR_SUCCESS;
};

}  // namespace kqvexilbdu::test
