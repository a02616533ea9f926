// A request that the system leaves pending: the transport reports it, cancels it and waits
// for it, so by the time the method goes on, the request has either completed or failed.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/proxy/proxyFixture.h"

namespace kqvexilbdu::test {
namespace {

constexpr int32_t kReadingOnEntry = -5;
constexpr int32_t kDriverWarning = 7;

// Completes the device's pending request from another thread, as the driver would, once
// the transport has reported the request as a failed assertion (before its cancel).
class tCompleteOnAssertion {
 public:
  explicit tCompleteOnAssertion(tRecordingDevice& device) : device_(device) {
    emu::setDebugListener(&tCompleteOnAssertion::receive, this);
  }
  ~tCompleteOnAssertion() { emu::setDebugListener(nullptr, nullptr); }
  tCompleteOnAssertion(const tCompleteOnAssertion&) = delete;
  tCompleteOnAssertion& operator=(const tCompleteOnAssertion&) = delete;

  DWORD delivered = ERROR_GEN_FAILURE;

 private:
  static void receive(const char* text, void* context) {
    auto& self = *static_cast<tCompleteOnAssertion*>(context);
    if (std::strstr(text, "!!!ASSERT!!!") == nullptr) return;
    std::thread([&self] { self.delivered = self.device_.completePending(); }).join();
  }

  tRecordingDevice& device_;
};

class tPendingRequestTest : public tProxyTest {
 protected:
  void leaveReadTemperaturePending() {
    const auto reply = replyFor(methodCases()[3], kReplyResult, kDriverWarning);
    device_.replyWith(reply.data(), reply.size());
    device_.leavePending();
  }
};

// Completed in the end: the reply is delivered as any other; the transport's own pending
// warning stays with the transport.
TEST_F(tPendingRequestTest, CompletedInTheEndDeliversTheReply) {
  leaveReadTemperaturePending();
  tCompleteOnAssertion completion(device_);
  int32_t reading = kReadingOnEntry;
  tStatusRecord record;
  proxy_.readTemperature(2, &reading, record);
  EXPECT_EQ(completion.delivered, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(static_cast<uint32_t>(reading), static_cast<uint32_t>(kReplyResult));
  EXPECT_EQ(record.code, kDriverWarning);
  EXPECT_STREQ(record.file, kProxyFileName);
  EXPECT_EQ(emu::pendingRequestCount(), 0u);
}

// Cancelled: a failed request, so the reading is left alone.
TEST_F(tPendingRequestTest, CancelledLeavesTheResultUntouched) {
  leaveReadTemperaturePending();
  int32_t reading = kReadingOnEntry;
  tStatusRecord record;
  proxy_.readTemperature(2, &reading, record);
  EXPECT_EQ(reading, kReadingOnEntry);
  EXPECT_LT(record.code, 0);
  EXPECT_STREQ(record.file, "protons\\driver\\windowsU\\tDeviceInterfaceProxy");
  EXPECT_EQ(device_.completePending(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(emu::pendingRequestCount(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
