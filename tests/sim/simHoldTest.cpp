// The hold/release pair on the simulated board: a hold request hands back a value,
// signals the caller's event and stays in the driver until a release names the value,
// it is cancelled, or the board goes away.
#include <future>

#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "tests/sim/simRequest.h"

namespace kqvexilbdu::emu::test {
namespace {

using nKQORVO000::kHoldRequestCode;
using nKQORVO000::kReleaseRequestCode;
using nKQORVO000::tHoldInput;

constexpr DWORD kWaitLimit = 10'000;  // milliseconds; a hang fails instead of blocking

// A hold request sent on its own thread, as the transport's worker sends it.
class tHeldRequest {
 public:
  explicit tHeldRequest(const tDeviceHandle& device)
      : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    input_.resultAddress = reinterpret_cast<uintptr_t>(&value_);
    input_.doneEvent = reinterpret_cast<uintptr_t>(event_);
    outcome_ = std::async(std::launch::async, [this, &device] {
      return device.raw(kHoldRequestCode, &input_, sizeof input_, nullptr, 0).error;
    });
  }
  ~tHeldRequest() {
    if (outcome_.valid()) outcome_.wait();
    CloseHandle(event_);
  }
  tHeldRequest(const tHeldRequest&) = delete;
  tHeldRequest& operator=(const tHeldRequest&) = delete;

  bool signalled() const { return WaitForSingleObject(event_, kWaitLimit) == WAIT_OBJECT_0; }
  uint64_t value() const { return value_; }
  bool stillHeld() {
    return outcome_.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
  }
  DWORD outcome() { return outcome_.get(); }

 private:
  HANDLE event_;
  uint64_t value_ = 0;
  tHoldInput input_{};
  std::future<DWORD> outcome_;
};

class SimHold : public tSimBoardTest {
 protected:
  DWORD release(uint64_t value) const {
    return device().raw(kReleaseRequestCode, &value, sizeof value, nullptr, 0).error;
  }
};

TEST_F(SimHold, AHoldEndsWithTheReleaseOfItsValue) {
  tHeldRequest first(device());
  tHeldRequest second(device());
  ASSERT_TRUE(first.signalled());
  ASSERT_TRUE(second.signalled());
  ASSERT_NE(first.value(), 0u);
  ASSERT_NE(second.value(), first.value());
  EXPECT_EQ(board().heldRequestCount(), 2u);
  // Other requests go on while requests are held.
  EXPECT_EQ(readBar(board::kRegRin).value, 1u);

  EXPECT_EQ(release(first.value() ^ second.value()), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(first.stillHeld());
  EXPECT_EQ(release(second.value()), ERROR_SUCCESS);
  EXPECT_EQ(second.outcome(), ERROR_SUCCESS);
  EXPECT_TRUE(first.stillHeld());
  EXPECT_EQ(release(second.value()), ERROR_INVALID_PARAMETER);  // already released
  EXPECT_EQ(release(first.value()), ERROR_SUCCESS);
  EXPECT_EQ(first.outcome(), ERROR_SUCCESS);
  EXPECT_EQ(board().heldRequestCount(), 0u);
}

TEST_F(SimHold, CancellationEndsAHeldRequest) {
  tHeldRequest held(device());
  ASSERT_TRUE(held.signalled());
  EXPECT_TRUE(CancelIoEx(device().get(), nullptr));
  EXPECT_EQ(held.outcome(), ERROR_OPERATION_ABORTED);
  EXPECT_EQ(release(held.value()), ERROR_INVALID_PARAMETER);
}

TEST_F(SimHold, ABoardThatGoesAwayEndsItsHeldRequests) {
  auto held = std::make_unique<tHeldRequest>(device());
  ASSERT_TRUE(held->signalled());
  device_.reset();  // the handle is closed; the request stays in the driver
  system_.reset();
  EXPECT_EQ(held->outcome(), ERROR_DEVICE_REMOVED);
}

TEST_F(SimHold, MalformedHoldsFailAtOnce) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  uint64_t value = 0;
  tHoldInput input{
      reinterpret_cast<uintptr_t>(&value), reinterpret_cast<uintptr_t>(event), 1, 2, 3, 0};
  uint64_t output = 0;
  EXPECT_EQ(device().raw(kHoldRequestCode, &input, sizeof input - 1, nullptr, 0).error,
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(device().raw(kHoldRequestCode, &input, sizeof input, &output, 8).error,
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(device().raw(kReleaseRequestCode, &value, 4, nullptr, 0).error,
            ERROR_INVALID_PARAMETER);

  input.resultAddress = 0x10;  // nowhere in the process
  EXPECT_EQ(device().raw(kHoldRequestCode, &input, sizeof input, nullptr, 0).error, kErrorNoAccess);
  // An event handle that is none: the value is taken back and the hold fails.
  input.resultAddress = reinterpret_cast<uintptr_t>(&value);
  input.doneEvent = 0x1234;
  EXPECT_EQ(device().raw(kHoldRequestCode, &input, sizeof input, nullptr, 0).error,
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(board().heldRequestCount(), 0u);
  CloseHandle(event);
  resetHandleMisuseCount();
}

// The transport's threaded pair, end to end against the simulated driver.
TEST_F(SimHold, TheTransportsThreadedPairHoldsAndReleases) {
  nKQORVO000::tDeviceInterfaceProxy transport;
  tStatusRecord record;
  transport.open(board().path().c_str(), record);
  ASSERT_TRUE(transport.isOpen());
  nKQORVO000::tThreadedRequest request{};
  request.status.size = tStatusRecord::kFullSize;
  const uint64_t value = transport.startThreadedRequest(2, 1, 3, request, record);
  EXPECT_NE(value, 0u);
  EXPECT_EQ(request.holdValue, value);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(board().heldRequestCount(), 1u);
  transport.finishThreadedRequest(request);
  EXPECT_EQ(request.holdValue, 0u);
  EXPECT_EQ(board().heldRequestCount(), 0u);
  EXPECT_EQ(request.status.code, 0);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
