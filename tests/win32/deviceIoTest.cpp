// Device files: opening, closing, and the requests that reach the device.
#include <cstring>

#include "tests/win32/platformTest.h"
#include "win32/emulated/io/requestPool.h"

namespace kqvexilbdu::test {
namespace {

class tDeviceIoTest : public tPlatformTest {
 protected:
  tScriptedDevice device_;
};

TEST_F(tDeviceIoTest, openingAPathThatNamesNoDeviceFails) {
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, device_));
  for (const char* path : {"\\\\?\\emu#nothing", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(device_.opens, 0);
}

TEST_F(tDeviceIoTest, deviceSeesTheOpenAndMayRefuseIt) {
  device_.openError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(openDevice(device_), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(device_.opens, 1);
  EXPECT_EQ(device_.closes, 0) << "a refused open is not closed";
  EXPECT_EQ(device_.openedAccess, GENERIC_READ | GENERIC_WRITE);
  EXPECT_EQ(device_.openedShare, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(device_.openedFlags, FILE_FLAG_OVERLAPPED);

  device_.openError = ERROR_SUCCESS;
  SetLastError(ERROR_GEN_FAILURE);
  HANDLE file = CreateFileA("\\\\?\\EMU#TEST#0#{5A7E1C01-21D4-4F0B-9A01-020304050607}",
                            GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "paths compare without regard to case";
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(device_.closes, 1);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(device_.closes, 1);
}

TEST_F(tDeviceIoTest, ioControlReachesTheDeviceAndReportsItsBytes) {
  HANDLE file = openDevice(device_);
  const uint8_t answer[] = {1, 2, 3, 4, 5, 6};
  device_.setReply(answer, sizeof answer);
  const uint32_t input[3] = {7, 8, 9};
  uint8_t output[16] = {};
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  DWORD bytes = 99;

  ASSERT_TRUE(DeviceIoControl(file, 0x80076010u, const_cast<uint32_t*>(input), sizeof input, output,
                              sizeof output, &bytes, &overlapped));
  EXPECT_EQ(bytes, sizeof answer);
  EXPECT_EQ(std::memcmp(output, answer, sizeof answer), 0);
  EXPECT_EQ(device_.lastRequest.code, 0x80076010u);
  EXPECT_EQ(device_.lastRequest.input, input);
  EXPECT_EQ(device_.lastRequest.inputLength, sizeof input);
  EXPECT_EQ(device_.lastRequest.output, output);
  EXPECT_EQ(device_.lastRequest.outputLength, sizeof output);
  EXPECT_EQ(device_.lastRequest.handle, file);
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_EQ(overlapped.InternalHigh, sizeof answer);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0) << "a completion sets the event";
  EXPECT_TRUE(CloseHandle(done));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(tDeviceIoTest, deviceErrorFailsTheCallWithThatError) {
  HANDLE file = openDevice(device_);
  device_.answerError = ERROR_INVALID_PARAMETER;
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  DWORD bytes = 99;
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(emu::decodeCompletionStatus(overlapped.Internal), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT) << "a failure at once sets no event";
  EXPECT_EQ(GetOverlappedResult(file, &overlapped, &bytes, TRUE), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(done));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(tDeviceIoTest, readAndWriteHandTheDeviceOneBuffer) {
  HANDLE file = openDevice(device_, 0);
  device_.setReply("stream", 6);
  char buffer[8] = {};
  DWORD bytes = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &bytes, nullptr));
  EXPECT_EQ(bytes, 6u);
  EXPECT_STREQ(buffer, "stream");
  EXPECT_EQ(device_.lastRequest.code, 0u);
  EXPECT_EQ(device_.lastRequest.input, nullptr);

  ASSERT_TRUE(WriteFile(file, "abc", 3, &bytes, nullptr));
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(device_.lastRequest.output, nullptr);
  EXPECT_EQ(device_.lastRequest.inputLength, 3u);

  device_.supportsReadWrite = false;  // a device without read and write routines
  EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(WriteFile(file, "abc", 3, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(tDeviceIoTest, requestsOnARemovedDeviceFailWithoutReachingIt) {
  HANDLE file = openDevice(device_);
  ASSERT_TRUE(emu::removeDevice(kDevicePath));
  tScriptedDevice successor;
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, successor));  // same path, new device

  OVERLAPPED overlapped{};
  DWORD bytes = 5;
  char buffer[4];
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_REMOVED);
  EXPECT_FALSE(ReadFile(file, buffer, 4, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_REMOVED);
  EXPECT_FALSE(WriteFile(file, buffer, 4, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_REMOVED);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(device_.requests, 0);
  EXPECT_EQ(successor.requests, 0);
  EXPECT_EQ(emu::handleMisuseCount(), 0u) << "the handle itself is still valid";

  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(device_.closes, 1);
  EXPECT_EQ(successor.closes, 0);
}

TEST(tCompletionStatus, everyErrorSurvivesTheRoundTripThroughInternal) {
  for (DWORD error : {ERROR_SUCCESS, ERROR_OPERATION_ABORTED, ERROR_GEN_FAILURE,
                      ERROR_DEVICE_REMOVED, ERROR_KEY_DOES_NOT_EXIST, 0xFFFFFFFEu}) {
    const ULONG_PTR status = emu::encodeCompletionStatus(error);
    EXPECT_NE(status, STATUS_PENDING);
    EXPECT_EQ(status == 0, error == ERROR_SUCCESS);
    EXPECT_EQ(emu::decodeCompletionStatus(status), error);
  }
  EXPECT_EQ(emu::encodeCompletionStatus(ERROR_OPERATION_ABORTED), 0xC0000120u);
}

}  // namespace
}  // namespace kqvexilbdu::test
