#include "tests/transport/tTestDevice.h"

#include <algorithm>
#include <cstring>

#include "protons/driver/windowsU/tThreadedRequest.h"

namespace kqvexilbdu::test {

namespace {

std::atomic<unsigned> deviceClock{0};

}  // namespace

void tTestDevice::replyWith(const void* data, DWORD length) {
  reply_ = eReply::kComplete;
  replyLength_ = static_cast<DWORD>(std::min<size_t>(length, kReplyCapacity));
  std::memcpy(replyBytes_.data(), data, replyLength_);
}

void tTestDevice::failWith(DWORD error) {
  reply_ = eReply::kFail;
  failError_ = error;
}

void tTestDevice::holdAs(eHold behaviour, DWORD error) {
  holdBehaviour_ = behaviour;
  holdError_ = error;
}

DWORD tTestDevice::open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) {
  openAccess_ = desiredAccess;
  openShare_ = shareMode;
  openFlags_ = flagsAndAttributes;
  if (openError_ != ERROR_SUCCESS) return openError_;
  ++opens_;
  openedAt_ = ++deviceClock;
  return ERROR_SUCCESS;
}

void tTestDevice::close() {
  ++closes_;
  closedAt_ = ++deviceClock;
}

DWORD tTestDevice::control(emu::tIoRequest& request) {
  remember(eRequestKind::kControl, request);
  if (request.code == nKQORVO000::kHoldRequestCode) return hold(request);
  if (request.code == nKQORVO000::kReleaseRequestCode) return release(request);
  return answer(eRequestKind::kControl, request);
}

DWORD tTestDevice::read(emu::tIoRequest& request) {
  remember(eRequestKind::kRead, request);
  return answer(eRequestKind::kRead, request);
}

DWORD tTestDevice::write(emu::tIoRequest& request) {
  remember(eRequestKind::kWrite, request);
  return answer(eRequestKind::kWrite, request);
}

void tTestDevice::cancel(emu::tIoRequest& request) {
  ++cancels_;
  if (request.code != nKQORVO000::kHoldRequestCode) return;
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  holdChanged_.notify_all();
}

void tTestDevice::remember(eRequestKind kind, const emu::tIoRequest& request) {
  std::lock_guard lock(mutex_);
  if (logCount_ == kLogCapacity) return;
  tSeenRequest& seen = log_[logCount_++];
  seen = {
      kind, request.code, request.input, request.inputLength, request.output, request.outputLength,
      {}};
  if (request.input != nullptr) {
    std::memcpy(seen.inputBytes.data(), request.input,
                std::min<size_t>(request.inputLength, seen.inputBytes.size()));
  }
}

DWORD tTestDevice::answer(eRequestKind kind, emu::tIoRequest& request) {
  switch (reply_) {
    case eReply::kFail:
      return failError_;
    case eReply::kLeavePending: {
      std::lock_guard lock(mutex_);
      pendingToken_ = emu::pendRequest(request);
      return ERROR_IO_PENDING;
    }
    case eReply::kComplete:
      break;
  }
  const DWORD copied = std::min(replyLength_, request.outputLength);
  if (copied != 0) std::memcpy(request.output, replyBytes_.data(), copied);
  request.bytesReturned = kind == eRequestKind::kWrite ? request.inputLength : copied;
  return ERROR_SUCCESS;
}

DWORD tTestDevice::completeLate(DWORD bytes, DWORD error) {
  emu::tPendingToken token = 0;
  {
    std::lock_guard lock(mutex_);
    token = pendingToken_;
  }
  return emu::completePendingRequest(token, replyBytes_.data(), replyLength_, bytes, error);
}

// The driver's side of a hold: hand the value back through resultAddress, set the done
// event, then keep the request until it is released, cancelled or ended.
DWORD tTestDevice::hold(const emu::tIoRequest& request) {
  if (holdBehaviour_ == eHold::kFailBeforeValue) return holdError_;
  nKQORVO000::tHoldInput input{};
  if (request.inputLength != sizeof(input)) return ERROR_INVALID_PARAMETER;
  std::memcpy(&input, request.input, sizeof(input));
  {
    std::lock_guard lock(mutex_);
    holding_ = true;
    released_ = cancelled_ = ended_ = false;
  }
  std::memcpy(reinterpret_cast<void*>(input.resultAddress), &kHeldValue, sizeof(kHeldValue));
  SetEvent(reinterpret_cast<HANDLE>(input.doneEvent));

  std::unique_lock lock(mutex_);
  holdChanged_.wait(lock, [this] { return released_ || cancelled_ || ended_; });
  holding_ = false;
  if (ended_) return holdError_;
  if (cancelled_) return ERROR_OPERATION_ABORTED;
  return holdBehaviour_ == eHold::kFailAtRelease ? holdError_ : ERROR_SUCCESS;
}

DWORD tTestDevice::release(const emu::tIoRequest& request) {
  if (releaseError_ != ERROR_SUCCESS) return releaseError_;
  uint64_t value = 0;
  if (request.inputLength != sizeof(value)) return ERROR_INVALID_PARAMETER;
  std::memcpy(&value, request.input, sizeof(value));
  std::lock_guard lock(mutex_);
  if (!holding_ || value != kHeldValue) return ERROR_INVALID_PARAMETER;
  released_ = true;
  holdChanged_.notify_all();
  return ERROR_SUCCESS;
}

void tTestDevice::endHold() {
  std::lock_guard lock(mutex_);
  holding_ = false;  // a release from now on finds nothing held
  ended_ = true;
  holdChanged_.notify_all();
}

size_t tTestDevice::requestCount() const {
  std::lock_guard lock(mutex_);
  return logCount_;
}

tSeenRequest tTestDevice::request(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < logCount_ ? log_[index] : tSeenRequest{};
}

}  // namespace kqvexilbdu::test
