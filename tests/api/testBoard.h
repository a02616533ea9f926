// A board as the API tests see it: an emulated device interface that answers the
// driver's requests with scripted replies and remembers what it was sent.
//
// Only the public header's types and the emulated platform's control API are used here,
// so that the same tests run against the shipped library on every platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

// The board driver's device interface class.
inline constexpr GUID kBoardClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};

inline constexpr uint32_t kGetRinCode = 0x80076004;
inline constexpr uint32_t kGetSerialNumCode = 0x80076008;

// How the board answers one kind of request.
struct tReply {
  DWORD systemError = ERROR_SUCCESS;  // not 0: the request fails in the system with this error
  uint32_t value = 0;                 // the reply's result field, when the reply has one
  int32_t status = 0;                 // the driver's status at the end of the reply
};

// One request as the board received it.
struct tSeenRequest {
  static constexpr size_t kInputCapacity = 64;

  uint32_t code = 0;
  uint32_t inputLength = 0;
  uint32_t outputLength = 0;
  std::array<uint8_t, kInputCapacity> input{};

  // The little-endian field of `width` bytes at `offset` of the input.
  uint64_t field(size_t offset, size_t width) const;
};

class tTestBoard final : public emu::iEmulatedDevice {
 public:
  // The board answers getRIN with `rin` and getSerialNum with `serialNum`; every other
  // request with result 0 and status 0 until scripted otherwise.
  tTestBoard(uint32_t rin, uint64_t serialNum);

  // Script the board before the calls under test; the script is not locked.
  void refuseOpen(DWORD error) { openError_ = error; }
  void answer(uint32_t code, const tReply& reply);

  size_t openCount() const;
  size_t requestCount() const;
  // The `index`th request received (in order), of those the board keeps.
  tSeenRequest request(size_t index) const;
  // How many requests of `code` the board received.
  size_t requestCount(uint32_t code) const;
  // The last request received whose code is not getRIN or getSerialNum: the one request
  // that the function under test sent after selecting the board. False when there is none.
  bool lastWorkRequest(tSeenRequest& seen) const;

  DWORD open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) override;
  DWORD control(emu::tIoRequest& request) override;

 private:
  static constexpr size_t kSlotCount = 19;
  static constexpr size_t kKeptRequests = 32;

  static size_t slotOf(uint32_t code);
  void remember(const emu::tIoRequest& request);
  void writeReply(const emu::tIoRequest& request, const tReply& reply) const;

  const uint64_t serialNum_;
  DWORD openError_ = ERROR_SUCCESS;
  std::array<tReply, kSlotCount> replies_{};

  mutable std::mutex mutex_;  // the records below; calls may come from several threads
  size_t opens_ = 0;
  size_t received_ = 0;
  std::array<size_t, kSlotCount> receivedBySlot_{};
  std::array<tSeenRequest, kKeptRequests> kept_{};
};

}  // namespace kqvexilbdu::test
