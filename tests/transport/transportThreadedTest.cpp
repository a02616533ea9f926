// The threaded request pair: a hold request that the driver keeps on a worker thread
// until the owner releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "status/statusCodes.h"
#include "tests/transport/tTransportTest.h"

namespace kqvexilbdu::test {
namespace {

using nKQORVO000::kHoldRequestCode;
using nKQORVO000::kReleaseRequestCode;
using nKQORVO000::kTransportFileName;
using nKQORVO000::tDeviceInterfaceProxy;
using nKQORVO000::tHoldInput;
using nKQORVO000::tThreadedRequest;

constexpr uint16_t kArgument16 = 0xBEEF;
constexpr uint32_t kArgument32 = 0xA5C3E1F0;
constexpr uint8_t kArgument8 = 0x7E;

// Ends the test program instead of letting it hang when `work` does not return.
template <typename tWork>
void finishesInTime(tWork work) {
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
      std::fputs("the threaded request pair hung\n", stderr);
      std::_Exit(EXIT_FAILURE);
    }
  });
  work();
  done = true;
  watchdog.join();
}

class ThreadedRequestTest : public tTransportTest {
 protected:
  void SetUp() override {
    tTransportTest::SetUp();
    const uint8_t reply[4] = {1, 2, 3, 4};
    device.replyWith(reply, sizeof(reply));
  }
};

TEST_F(ThreadedRequestTest, HeldRequestIsSentHeldAndReleased) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  tThreadedRequest request{};
  request.status.merge(-1, "kqVyrBDu", "an earlier hold", 1);  // the worker starts afresh
  request.status.extra[0] = 7;
  tStatusRecord record;

  const uint64_t value =
      transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record);
  EXPECT_EQ(value, tTestDevice::kHeldValue);
  EXPECT_EQ(request.holdValue, tTestDevice::kHeldValue);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(request.interface, &transport);

  ASSERT_EQ(device.requestCount(), 1u);
  const tSeenRequest hold = device.request(0);
  EXPECT_EQ(hold.code, kHoldRequestCode);
  ASSERT_EQ(hold.inputLength, sizeof(tHoldInput));
  tHoldInput input{};
  std::memcpy(&input, hold.inputBytes.data(), sizeof(input));
  EXPECT_NE(input.resultAddress, 0u);
  EXPECT_NE(input.doneEvent, 0u);
  EXPECT_EQ(input.argument32, kArgument32);
  EXPECT_EQ(input.argument16, kArgument16);
  EXPECT_EQ(input.argument8, kArgument8);
  EXPECT_EQ(hold.outputLength, 0u);

  // The held request does not block the owner's own requests on the same transport.
  uint8_t output[4] = {};
  tStatusRecord ownRecord;
  EXPECT_EQ(transport.ioctl(0x80076010, nullptr, 0, output, sizeof(output), ownRecord), 4u);
  EXPECT_EQ(ownRecord.code, 0);

  finishesInTime([&] { transport.finishThreadedRequest(request); });
  EXPECT_EQ(request.holdValue, 0u);
  expectFreshRecord(request.status);
  ASSERT_EQ(device.requestCount(), 3u);
  const tSeenRequest release = device.request(2);
  EXPECT_EQ(release.code, kReleaseRequestCode);
  ASSERT_EQ(release.inputLength, sizeof(uint64_t));
  uint64_t released = 0;
  std::memcpy(&released, release.inputBytes.data(), sizeof(released));
  EXPECT_EQ(released, tTestDevice::kHeldValue);
  EXPECT_EQ(handlesOpened(), 1u);  // the worker's thread and event are closed

  const uint64_t calls = emu::systemCallCount();
  transport.finishThreadedRequest(request);  // idle now: nothing to release
  EXPECT_EQ(emu::systemCallCount(), calls);
}

TEST_F(ThreadedRequestTest, HoldThatFailsBeforeTheValueReturnsTheWorkersError) {
  device.holdAs(eHold::kFailBeforeValue, ERROR_ACCESS_DENIED);
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  tThreadedRequest request{};
  tStatusRecord record;

  const uint64_t waits = emu::callCount(emu::eFunction::WaitForSingleObject);
  uint64_t value = 1;
  finishesInTime([&] {
    value = transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record);
  });
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(request.holdValue, 0u);
  // One wait for the done event, one for the worker's end before its handle is closed.
  EXPECT_EQ(emu::callCount(emu::eFunction::WaitForSingleObject), waits + 2);
  // The worker has been joined: its record is complete and merged with its origin.
  EXPECT_EQ(request.status.code, kOrvoStatusAccessDenied);
  expectRecordHolds(record, kOrvoStatusAccessDenied, kTransportFileName, request.status.line);
  EXPECT_EQ(handlesOpened(), 1u);

  const uint64_t calls = emu::systemCallCount();
  transport.finishThreadedRequest(request);
  EXPECT_EQ(emu::systemCallCount(), calls);
}

// A code-only worker record (size below 208) has its code reset and no other byte written.
TEST_F(ThreadedRequestTest, CodeOnlyWorkerRecordHasOnlyItsCodeReset) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  tThreadedRequest request{};
  request.status.merge(-1, "kqVyrBDu", "an earlier hold", 1);
  request.status.size = 8;
  tStatusRecord record;

  ASSERT_EQ(transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record),
            tTestDevice::kHeldValue);
  finishesInTime([&] { transport.finishThreadedRequest(request); });
  EXPECT_EQ(request.status.size, 8u);
  expectRecordHolds(request.status, 0, "an earlier hold", 1);
}

// The hold fails after the driver handed back its value: the worker then sets the done
// event, which must still be open (the fixture checks that no closed handle was used).
TEST_F(ThreadedRequestTest, HoldThatFailsAfterTheValueUsesNoClosedHandle) {
  struct tLateFailure {
    const char* name;
    bool endedByTheDriver;  // else the release ends it
  };
  const tLateFailure cases[] = {{"ended by the release", false}, {"ended by the driver", true}};
  for (const tLateFailure& failure : cases) {
    SCOPED_TRACE(failure.name);
    device.holdAs(eHold::kFailAtRelease, ERROR_ACCESS_DENIED);
    tDeviceInterfaceProxy transport;
    openTransport(transport);
    tThreadedRequest request{};
    tStatusRecord record;

    ASSERT_EQ(transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record),
              tTestDevice::kHeldValue);
    if (failure.endedByTheDriver) device.endHold();
    finishesInTime([&] { transport.finishThreadedRequest(request); });

    EXPECT_EQ(record.code, 0);
    EXPECT_EQ(request.holdValue, 0u);
    EXPECT_EQ(request.status.code, kOrvoStatusAccessDenied);
    EXPECT_EQ(emu::handleMisuseCount(), 0u);
    EXPECT_EQ(handlesOpened(), 1u);
  }
}

TEST_F(ThreadedRequestTest, ReleaseThatFailsCancelsTheHoldAndEndsTheWorker) {
  device.refuseReleases(ERROR_GEN_FAILURE);
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  tThreadedRequest request{};
  tStatusRecord record;
  ASSERT_EQ(transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record),
            tTestDevice::kHeldValue);

  const uint64_t cancels = emu::callCount(emu::eFunction::CancelIoEx);
  finishesInTime([&] { transport.finishThreadedRequest(request); });
  EXPECT_EQ(emu::callCount(emu::eFunction::CancelIoEx), cancels + 1);
  EXPECT_GE(device.cancels(), 1u);
  // The worker has ended: the cancelled hold (ERROR_OPERATION_ABORTED) is in its record.
  EXPECT_EQ(request.status.code, kOrvoStatusGeneralFailure);
  EXPECT_EQ(request.holdValue, 0u);
  EXPECT_EQ(record.code, 0);  // the release's outcome reaches nobody
  EXPECT_EQ(handlesOpened(), 1u);
}

TEST_F(ThreadedRequestTest, EventOrThreadThatCannotBeMadeFailsTheStart) {
  struct tStartFault {
    emu::eFunction function;
    DWORD error;
    int32_t expected;
  };
  const tStartFault faults[] = {
      {emu::eFunction::CreateEventA, ERROR_NOT_ENOUGH_MEMORY, kOrvoStatusOutOfMemory},
      {emu::eFunction::_beginthreadex, ERROR_ACCESS_DENIED, kOrvoStatusAccessDenied},
  };
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  for (const tStartFault& fault : faults) {
    SCOPED_TRACE(emu::functionName(fault.function));
    emu::injectFault(fault.function, 1, fault.error);
    tThreadedRequest request{};
    tStatusRecord record;

    EXPECT_EQ(transport.startThreadedRequest(kArgument16, kArgument32, kArgument8, request, record),
              0u);
    EXPECT_EQ(record.code, fault.expected);
    EXPECT_STREQ(record.file, kTransportFileName);
    EXPECT_EQ(request.holdValue, 0u);
    EXPECT_EQ(handlesOpened(), 1u);  // no event is left behind
    emu::clearFaults();
  }
  EXPECT_EQ(device.requestCount(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
