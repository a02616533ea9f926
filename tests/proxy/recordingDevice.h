// An emulated board driver for the proxy's tests: it records the one request it was sent
// and answers it with a scripted reply or a Win32 error. Fixed storage only, so that it
// allocates nothing while a request is under way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

class tRecordingDevice final : public emu::iEmulatedDevice {
 public:
  static constexpr size_t kCapacity = 64;

  struct tRecordedRequest {
    DWORD code = 0;
    bool inputWasNull = false;
    DWORD inputLength = 0;
    std::array<uint8_t, kCapacity> input{};
    DWORD outputLength = 0;
    bool outputWasZero = false;  // every output byte was 0 when the request arrived
  };

  // The next replies: `bytes` copied into the output (at most its length), or `error`.
  // Either ends leaving requests pending.
  void replyWith(const void* bytes, size_t length);
  void failWith(DWORD error);
  // The next requests are left pending; completePending answers the last one with the
  // scripted reply, from any thread.
  void leavePending() { pending_ = true; }
  DWORD completePending();

  size_t requestCount() const noexcept { return requestCount_; }
  const tRecordedRequest& lastRequest() const noexcept { return last_; }

  DWORD control(emu::tIoRequest& request) override;

 private:
  std::array<uint8_t, kCapacity> reply_{};
  size_t replyLength_ = 0;
  DWORD error_ = ERROR_SUCCESS;
  bool pending_ = false;
  emu::tPendingToken pendingToken_ = 0;
  size_t requestCount_ = 0;
  tRecordedRequest last_{};
};

}  // namespace kqvexilbdu::test
