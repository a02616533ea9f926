#include "tests/proxy/recordingDevice.h"

#include <algorithm>
#include <cstring>

namespace kqvexilbdu::test {

void tRecordingDevice::replyWith(const void* bytes, size_t length) {
  replyLength_ = bytes != nullptr ? std::min(length, kCapacity) : 0;
  if (replyLength_ > 0) std::memcpy(reply_.data(), bytes, replyLength_);
  error_ = ERROR_SUCCESS;
  pending_ = false;
}

void tRecordingDevice::failWith(DWORD error) {
  error_ = error;
  pending_ = false;
}

DWORD tRecordingDevice::completePending() {
  return emu::completePendingRequest(pendingToken_, reply_.data(), static_cast<DWORD>(replyLength_),
                                     static_cast<DWORD>(replyLength_), ERROR_SUCCESS);
}

DWORD tRecordingDevice::control(emu::tIoRequest& request) {
  ++requestCount_;
  last_ = tRecordedRequest{};
  last_.code = request.code;
  last_.inputWasNull = request.input == nullptr;
  last_.inputLength = request.inputLength;
  if (request.input != nullptr) {
    std::memcpy(last_.input.data(), request.input,
                std::min<size_t>(request.inputLength, kCapacity));
  }
  last_.outputLength = request.outputLength;
  const auto* output = static_cast<const uint8_t*>(request.output);
  last_.outputWasZero = output != nullptr && std::all_of(output, output + request.outputLength,
                                                         [](uint8_t byte) { return byte == 0; });
  if (error_ != ERROR_SUCCESS) return error_;
  if (pending_) {
    pendingToken_ = emu::pendRequest(request);
    return ERROR_IO_PENDING;
  }

  const size_t filled = std::min<size_t>(replyLength_, request.outputLength);
  if (filled > 0) std::memcpy(request.output, reply_.data(), filled);
  request.bytesReturned = static_cast<DWORD>(filled);
  return ERROR_SUCCESS;
}

}  // namespace kqvexilbdu::test
