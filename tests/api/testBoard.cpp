#include "tests/api/testBoard.h"

#include <algorithm>
#include <cstring>

namespace kqvexilbdu::test {

uint64_t tSeenRequest::field(size_t offset, size_t width) const {
  uint64_t value = 0;
  for (size_t byte = 0; byte < width && offset + byte < input.size(); ++byte) {
    value |= static_cast<uint64_t>(input[offset + byte]) << (8 * byte);
  }
  return value;
}

tTestBoard::tTestBoard(uint32_t rin, uint64_t serialNum) : serialNum_(serialNum) {
  replies_[slotOf(kGetRinCode)].value = rin;
}

void tTestBoard::answer(uint32_t code, const tReply& reply) { replies_[slotOf(code)] = reply; }

size_t tTestBoard::openCount() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

size_t tTestBoard::requestCount() const {
  std::lock_guard lock(mutex_);
  return received_;
}

tSeenRequest tTestBoard::request(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < std::min(received_, kKeptRequests) ? kept_[index] : tSeenRequest{};
}

size_t tTestBoard::requestCount(uint32_t code) const {
  std::lock_guard lock(mutex_);
  return receivedBySlot_[slotOf(code)];
}

bool tTestBoard::lastWorkRequest(tSeenRequest& seen) const {
  std::lock_guard lock(mutex_);
  for (size_t index = std::min(received_, kKeptRequests); index-- > 0;) {
    if (kept_[index].code != kGetRinCode && kept_[index].code != kGetSerialNumCode) {
      seen = kept_[index];
      return true;
    }
  }
  return false;
}

DWORD tTestBoard::open(DWORD, DWORD, DWORD) {
  std::lock_guard lock(mutex_);
  ++opens_;
  return openError_;
}

DWORD tTestBoard::control(emu::tIoRequest& request) {
  const size_t slot = slotOf(request.code);
  if (slot >= kSlotCount) return ERROR_INVALID_FUNCTION;
  remember(request);
  const tReply& reply = replies_[slot];
  if (reply.systemError != ERROR_SUCCESS) return reply.systemError;
  writeReply(request, reply);
  request.bytesReturned = request.outputLength;
  return ERROR_SUCCESS;
}

// iVexilBD codes are device type 0x8007 with function numbers 0x801 + slot.
size_t tTestBoard::slotOf(uint32_t code) {
  const uint32_t function = (code >> 2) & 0xFFF;
  if ((code >> 16) != 0x8007 || function < 0x801) return kSlotCount;
  return function - 0x801;
}

void tTestBoard::remember(const emu::tIoRequest& request) {
  std::lock_guard lock(mutex_);
  ++receivedBySlot_[slotOf(request.code)];
  if (received_ < kKeptRequests) {
    tSeenRequest& seen = kept_[received_];
    seen.code = request.code;
    seen.inputLength = request.inputLength;
    seen.outputLength = request.outputLength;
    if (request.input != nullptr) {
      std::memcpy(seen.input.data(), request.input,
                  std::min<size_t>(request.inputLength, seen.input.size()));
    }
  }
  ++received_;
}

// Replies are laid out as the driver writes them: getSerialNum the bare 64-bit number;
// every other request its 32-bit result (if it has one) and then its status.
void tTestBoard::writeReply(const emu::tIoRequest& request, const tReply& reply) const {
  auto* output = static_cast<uint8_t*>(request.output);
  if (output == nullptr) return;
  if (request.code == kGetSerialNumCode) {
    if (request.outputLength >= sizeof serialNum_) {
      std::memcpy(output, &serialNum_, sizeof serialNum_);
    }
  } else if (request.outputLength == 8) {
    std::memcpy(output, &reply.value, 4);
    std::memcpy(output + 4, &reply.status, 4);
  } else if (request.outputLength == 4) {
    std::memcpy(output, &reply.status, 4);
  }
}

}  // namespace kqvexilbdu::test
