// Requests that the device leaves pending, completes late, or that are cancelled, and what
// the caller learns of them.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

constexpr uint8_t kGuard = 0xA5;

class tPendingTest : public tPlatformTest {
 protected:
  void SetUp() override {
    tPlatformTest::SetUp();
    device_.mode = tScriptedDevice::eMode::kPend;
    file_ = openDevice(device_);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    EXPECT_TRUE(CloseHandle(file_));
    tPlatformTest::TearDown();
  }

  BOOL sendPending(OVERLAPPED& overlapped, void* output, DWORD outputLength) {
    DWORD bytes = 0;
    return DeviceIoControl(file_, 0x80076000u, nullptr, 0, output, outputLength, &bytes,
                           &overlapped);
  }

  tScriptedDevice device_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(tPendingTest, pendingRequestCompletesLaterThroughItsOverlapped) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  uint8_t output[8];
  std::memset(output, kGuard, sizeof output);

  EXPECT_FALSE(sendPending(overlapped, output, 4));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(overlapped.Internal, STATUS_PENDING);
  EXPECT_EQ(emu::pendingRequestCount(), 1u);
  DWORD bytes = 99;
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT);

  // Completed from another thread while this one waits in GetOverlappedResult.
  const uint8_t reply[6] = {1, 2, 3, 4, 5, 6};
  DWORD delivered = 0;
  std::thread completer([&] {
    delivered = emu::completePendingRequest(device_.token, reply, sizeof reply, 4, ERROR_SUCCESS);
  });
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped, &bytes, TRUE));
  completer.join();
  EXPECT_EQ(delivered, ERROR_SUCCESS);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_EQ(overlapped.InternalHigh, 4u);
  const uint8_t expected[8] = {1, 2, 3, 4, kGuard, kGuard, kGuard, kGuard};
  EXPECT_EQ(std::memcmp(output, expected, sizeof output), 0) << "at most the output length";
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
  EXPECT_EQ(emu::pendingRequestCount(), 0u);

  EXPECT_EQ(emu::completePendingRequest(device_.token, reply, 1, 1, ERROR_SUCCESS),
            ERROR_OPERATION_ABORTED)
      << "a request completes once";
  EXPECT_TRUE(CloseHandle(done));
}

TEST_F(tPendingTest, failedCompletionReachesGetOverlappedResultAndCopiesNothing) {
  OVERLAPPED overlapped{};
  uint8_t output[4];
  std::memset(output, kGuard, sizeof output);
  EXPECT_FALSE(sendPending(overlapped, output, sizeof output));
  const uint8_t reply[4] = {};
  EXPECT_EQ(emu::completePendingRequest(device_.token, reply, 4, 0, ERROR_DEVICE_REMOVED),
            ERROR_SUCCESS);
  DWORD bytes = 99;
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_REMOVED);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(output[0], kGuard);
}

// After a cancellation the platform never writes the caller's OVERLAPPED or buffer again:
// both are freed here before the device completes late, so a write would be a
// use-after-free under AddressSanitizer, and the guard bytes show it otherwise.
TEST_F(tPendingTest, cancelledRequestIsNeverWrittenAgain) {
  auto overlapped = std::make_unique<OVERLAPPED>();
  auto output = std::make_unique<uint8_t[]>(8);
  std::memset(output.get(), kGuard, 8);
  EXPECT_FALSE(sendPending(*overlapped, output.get(), 8));
  const emu::tPendingToken token = device_.token;

  EXPECT_TRUE(CancelIoEx(file_, overlapped.get()));
  EXPECT_EQ(device_.cancels, 1);
  EXPECT_EQ(device_.cancelledRequest.load()->output, output.get())
      << "the device is told about its own request";
  DWORD bytes = 99;
  EXPECT_FALSE(GetOverlappedResult(file_, overlapped.get(), &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(overlapped->InternalHigh, 0u);
  EXPECT_EQ(emu::pendingRequestCount(), 0u);
  for (int index = 0; index < 8; ++index) EXPECT_EQ(output[index], kGuard);

  overlapped.reset();
  output.reset();
  const uint8_t reply[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(emu::completePendingRequest(token, reply, 8, 8, ERROR_SUCCESS),
            ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(CancelIoEx(file_, nullptr)) << "nothing is left to cancel";
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(tPendingTest, cancelWithoutOverlappedTakesEveryRequestOfThatHandleOnly) {
  tScriptedDevice other;
  other.mode = tScriptedDevice::eMode::kPend;
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#other", other));
  HANDLE otherFile = CreateFileA("\\\\?\\emu#other", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
  OVERLAPPED first{}, second{}, third{};
  EXPECT_FALSE(sendPending(first, nullptr, 0));
  EXPECT_FALSE(sendPending(second, nullptr, 0));
  DWORD bytes = 0;
  EXPECT_FALSE(DeviceIoControl(otherFile, 1, nullptr, 0, nullptr, 0, &bytes, &third));
  EXPECT_EQ(emu::pendingRequestCount(), 3u);

  EXPECT_FALSE(CancelIoEx(file_, &third)) << "that OVERLAPPED is another handle's";
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  EXPECT_TRUE(CancelIoEx(file_, nullptr));
  EXPECT_EQ(device_.cancels, 2);
  EXPECT_EQ(other.cancels, 0);
  EXPECT_EQ(first.Internal, 0xC0000120u);
  EXPECT_EQ(second.Internal, 0xC0000120u);
  EXPECT_EQ(third.Internal, STATUS_PENDING);
  EXPECT_EQ(emu::pendingRequestCount(), 1u);

  EXPECT_EQ(emu::completePendingRequest(other.token, nullptr, 0, 0, ERROR_SUCCESS), ERROR_SUCCESS);
  EXPECT_TRUE(GetOverlappedResult(otherFile, &third, &bytes, FALSE));
  EXPECT_TRUE(CloseHandle(otherFile));
}

// A request that its device keeps inside control (as a held request is kept) is told of
// the cancellation and returns; the call then fails with what the device answered.
TEST_F(tPendingTest, cancelReachesARequestStillInsideItsDevice) {
  device_.mode = tScriptedDevice::eMode::kBlock;
  OVERLAPPED overlapped{};
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread caller([&] {
    result = sendPending(overlapped, nullptr, 0);
    error = GetLastError();
  });
  device_.waitUntilBlocked();
  EXPECT_EQ(overlapped.Internal, STATUS_PENDING);
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  EXPECT_TRUE(CancelIoEx(file_, nullptr));
  caller.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(device_.cancels, 1);
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

// A device that goes away is left only once the request inside it has returned, and a
// request that comes after the removal does not enter it.
TEST_F(tPendingTest, aRemovedDeviceIsLeftOnlyOnceTheRequestInsideItReturns) {
  device_.mode = tScriptedDevice::eMode::kBlock;
  OVERLAPPED overlapped{};
  std::thread caller([&] { sendPending(overlapped, nullptr, 0); });
  device_.waitUntilBlocked();
  ASSERT_TRUE(emu::removeDevice(kDevicePath));
  std::atomic<bool> left{false};
  std::thread waiter([&] {
    emu::waitUntilNoRequestIsInside(device_);
    left = true;
  });

  OVERLAPPED later{};
  EXPECT_FALSE(sendPending(later, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_REMOVED);
  EXPECT_EQ(device_.requests, 1);
  // Nothing to wait for here: a wait that does not wait would be over by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(left);
  device_.release(ERROR_SUCCESS);
  caller.join();
  waiter.join();
  EXPECT_TRUE(left);
}

// On a handle opened without FILE_FLAG_OVERLAPPED the call itself waits for the pending
// request, as the system waits on a synchronous handle.
TEST_F(tPendingTest, synchronousHandleWaitsForThePendingRequest) {
  tScriptedDevice syncDevice;
  syncDevice.mode = tScriptedDevice::eMode::kPend;
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#sync", syncDevice));
  HANDLE file = CreateFileA("\\\\?\\emu#sync", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  uint8_t output[4] = {};
  DWORD bytes = 0;
  BOOL result = FALSE;
  std::thread caller([&] {
    result = DeviceIoControl(file, 2, nullptr, 0, output, sizeof output, &bytes, nullptr);
  });
  while (syncDevice.token == 0) std::this_thread::yield();
  const uint8_t reply[4] = {9, 8, 7, 6};
  EXPECT_EQ(emu::completePendingRequest(syncDevice.token, reply, 4, 4, ERROR_SUCCESS),
            ERROR_SUCCESS);
  caller.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(output[0], 9);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(tPendingTest, tokensThatNamedNoRequestAreRefused) {
  EXPECT_EQ(emu::completePendingRequest(0, nullptr, 0, 0, ERROR_SUCCESS), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(emu::completePendingRequest(0xFFFFFFFFull, nullptr, 0, 0, ERROR_SUCCESS),
            ERROR_INVALID_PARAMETER);
  emu::tIoRequest notDispatched{};
  EXPECT_EQ(emu::pendRequest(notDispatched), 0u);

  OVERLAPPED overlapped{};
  EXPECT_FALSE(sendPending(overlapped, nullptr, 0));
  EXPECT_EQ(emu::completePendingRequest(device_.token, nullptr, 0, 0, ERROR_IO_PENDING),
            ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CancelIoEx(file_, &overlapped));
}

TEST_F(tPendingTest, overlappedThatNoRequestUsesNeverBlocksItsCaller) {
  OVERLAPPED overlapped{};
  overlapped.Internal = STATUS_PENDING;
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  EXPECT_FALSE(GetOverlappedResult(file_, nullptr, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace kqvexilbdu::test
