// Requests that the system leaves pending: reported as a failed assertion, then
// cancelled and waited for, so that none of them outlives the call that sent it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "status/statusCodes.h"
#include "tests/support/debugCapture.h"
#include "tests/transport/tTransportTest.h"
#include "trace/trace.h"

namespace kqvexilbdu::test {
namespace {

using nKQORVO000::kTransportFileName;
using nKQORVO000::tDeviceInterfaceProxy;
using nKQORVO000::traceAssertHookCalls;

constexpr uint32_t kRequestCode = 0x80076010;
constexpr std::array<uint8_t, 6> kLateReply = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56};
constexpr size_t kBufferSize = 16;
constexpr uint8_t kGuard = 0xEE;

// The caller's buffers of one request, filled with guard bytes.
struct tCallerBuffers {
  tCallerBuffers() {
    input.fill(kGuard);
    output.fill(kGuard);
  }
  bool outputUntouched() const {
    for (uint8_t byte : output) {
      if (byte != kGuard) return false;
    }
    return true;
  }
  std::array<uint8_t, kBufferSize> input;
  std::array<uint8_t, kBufferSize> output;
};

using tSend = std::function<uint32_t(tDeviceInterfaceProxy&, tCallerBuffers&, tStatusRecord&)>;

struct tNamedSend {
  const char* name;
  tSend send;
};

const tNamedSend kFamily[] = {
    {"ioctl",
     [](tDeviceInterfaceProxy& transport, tCallerBuffers& buffers, tStatusRecord& record) {
       return transport.ioctl(kRequestCode, buffers.input.data(), kBufferSize,
                              buffers.output.data(), kBufferSize, record);
     }},
    {"read",
     [](tDeviceInterfaceProxy& transport, tCallerBuffers& buffers, tStatusRecord& record) {
       return transport.read(buffers.output.data(), kBufferSize, record);
     }},
    {"write",
     [](tDeviceInterfaceProxy& transport, tCallerBuffers& buffers, tStatusRecord& record) {
       return transport.write(buffers.input.data(), kBufferSize, record);
     }},
};

class TransportPendingTest : public tTransportTest {
 protected:
  void SetUp() override {
    tTransportTest::SetUp();
    device.replyWith(kLateReply.data(), kLateReply.size());
    device.leavePending();
  }

  // Sends one request that the device leaves pending, on a transport of its own.
  uint32_t sendPending(const tSend& send, tCallerBuffers& buffers, tStatusRecord& record) {
    tDeviceInterfaceProxy transport;
    openTransport(transport);
    return send(transport, buffers, record);
  }

  // Completes the pending request from another thread, as a driver would.
  DWORD completeFromAnotherThread(DWORD bytes, DWORD error) {
    DWORD answer = ERROR_SUCCESS;
    std::thread([&] { answer = device.completeLate(bytes, error); }).join();
    return answer;
  }
};

TEST_F(TransportPendingTest, PendingRequestIsReportedAsAFailedAssertion) {
  tDebugCapture capture;
  const uint64_t hookCalls = traceAssertHookCalls();
  tCallerBuffers buffers;
  tStatusRecord record;
  sendPending(kFamily[0].send, buffers, record);

  EXPECT_EQ(traceAssertHookCalls(), hookCalls + 1);
  const std::vector<std::string> texts = capture.texts();
  ASSERT_EQ(texts.size(), 3u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      texts[0], match,
      std::regex(R"(\[kqVyrBDu\|protons\\driver\\windowsU\\tDeviceInterfaceProxy\|([0-9]+)\] )"
                 R"(!!!ASSERT!!!\n)")))
      << texts[0];
  char lineField[8];
  std::snprintf(lineField, sizeof(lineField), "%04d", std::stoi(match[1].str()) % 10000);
  const std::string prefix =
      std::string("[  kqVyrBDu|r\\windowsU\\tDeviceInterfaceProxy|") + lineField + "] ";
  ASSERT_EQ(prefix.size(), 51u);
  EXPECT_EQ(texts[1], prefix + "ASSERT(lastError != ERROR_IO_PENDING)\n");
  EXPECT_EQ(texts[2], prefix + "Windows asynchronous I/O is not supported.\n");
}

TEST_F(TransportPendingTest, PendingRequestIsCancelledAndReportsItsFailure) {
  for (const tNamedSend& operation : kFamily) {
    SCOPED_TRACE(operation.name);
    const uint64_t cancels = emu::callCount(emu::eFunction::CancelIoEx);
    tCallerBuffers buffers;
    tStatusRecord record;
    EXPECT_EQ(sendPending(operation.send, buffers, record), 0u);

    // The cancelled request (ERROR_OPERATION_ABORTED, which the table does not list) is a
    // failure, not the pending warning.
    EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);
    EXPECT_STREQ(record.file, kTransportFileName);
    EXPECT_EQ(emu::callCount(emu::eFunction::CancelIoEx), cancels + 1);
    EXPECT_EQ(emu::pendingRequestCount(), 0u);
  }
}

TEST_F(TransportPendingTest, LateCompletionAfterTheCallReturnedWritesNothing) {
  for (const tNamedSend& operation : kFamily) {
    SCOPED_TRACE(operation.name);
    tCallerBuffers buffers;
    tStatusRecord record;
    sendPending(operation.send, buffers, record);
    EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);

    // The call's frame is gone; had the request survived, this would write into it.
    EXPECT_EQ(completeFromAnotherThread(kLateReply.size(), ERROR_SUCCESS), ERROR_OPERATION_ABORTED);
    EXPECT_TRUE(buffers.outputUntouched());
  }
}

struct tCompletionBeforeCancel {
  DWORD error;
  int32_t expectedCode;
  uint32_t expectedBytes;
};

TEST_F(TransportPendingTest, RequestCompletedBeforeTheCancelKeepsItsOutcome) {
  const tCompletionBeforeCancel cases[] = {
      // Completed after all: the pending warning stays, with the driver's byte count.
      {ERROR_SUCCESS, kOrvoStatusAsyncIoPending, static_cast<uint32_t>(kLateReply.size())},
      // Completed with an error: that error reaches the caller.
      {ERROR_ACCESS_DENIED, kOrvoStatusAccessDenied, 0},
  };
  for (const tCompletionBeforeCancel& completion : cases) {
    SCOPED_TRACE(completion.error);
    tDebugCapture capture;
    DWORD delivered = ERROR_GEN_FAILURE;
    capture.onAssertion = [&] {
      delivered = completeFromAnotherThread(
          completion.error == ERROR_SUCCESS ? kLateReply.size() : 0, completion.error);
    };
    tCallerBuffers buffers;
    tStatusRecord record;
    const uint32_t bytes = sendPending(kFamily[0].send, buffers, record);

    EXPECT_EQ(delivered, ERROR_SUCCESS);
    EXPECT_EQ(record.code, completion.expectedCode);
    EXPECT_STREQ(record.file, kTransportFileName);
    EXPECT_EQ(bytes, completion.expectedBytes);
    if (completion.error == ERROR_SUCCESS) {
      EXPECT_EQ(std::memcmp(buffers.output.data(), kLateReply.data(), kLateReply.size()), 0);
    }
    EXPECT_EQ(emu::pendingRequestCount(), 0u);
  }
}

// Without an event the wait is on the handle, which other requests on it can signal: a
// wait that returns while the request is still pending must not end the call.
TEST_F(TransportPendingTest, WaitThatEndsEarlyIsRepeatedUntilTheRequestIsDone) {
  tDebugCapture capture;
  std::thread completion;
  DWORD delivered = ERROR_GEN_FAILURE;
  capture.onAssertion = [&] {
    emu::injectFault(emu::eFunction::CancelIoEx, 1, ERROR_NOT_FOUND);  // the cancel misses
    emu::injectFault(emu::eFunction::GetOverlappedResult, 1, ERROR_IO_INCOMPLETE);  // woken early
    completion = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      delivered = device.completeLate(kLateReply.size(), ERROR_SUCCESS);
    });
  };
  tCallerBuffers buffers;
  tStatusRecord record;
  const uint32_t bytes = sendPending(kFamily[0].send, buffers, record);
  completion.join();

  EXPECT_EQ(delivered, ERROR_SUCCESS);
  EXPECT_EQ(record.code, kOrvoStatusAsyncIoPending);
  EXPECT_EQ(bytes, kLateReply.size());
  EXPECT_EQ(std::memcmp(buffers.output.data(), kLateReply.data(), kLateReply.size()), 0);
  EXPECT_EQ(emu::callCount(emu::eFunction::GetOverlappedResult), 2u);
  EXPECT_EQ(emu::pendingRequestCount(), 0u);
}

// Only the pending request itself is cancelled: a request that the threaded pair holds on
// the same handle goes on until it is released.
TEST_F(TransportPendingTest, CancellingAPendingRequestLeavesAHeldRequestAlone) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  nKQORVO000::tThreadedRequest held{};
  tStatusRecord record;
  ASSERT_EQ(transport.startThreadedRequest(1, 2, 3, held, record), tTestDevice::kHeldValue);

  tCallerBuffers buffers;
  tStatusRecord pending;
  kFamily[0].send(transport, buffers, pending);
  EXPECT_EQ(pending.code, kOrvoStatusGeneralFailure);

  transport.finishThreadedRequest(held);
  EXPECT_EQ(held.status.code, 0) << "the held request was cancelled, not released";
  EXPECT_EQ(record.code, 0);
}

}  // namespace
}  // namespace kqvexilbdu::test
