// Request-level access to simulated boards for the tests: a fixture with a system of
// boards, a device handle opened as the library opens it, and DeviceIoControl with the
// wire structures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/driver/driverStatus.h"
#include "codegen/kqvexilbdk/requests.h"
#include "sim/device/tSimulatedSystem.h"
#include "win32/emulated/devices/control.h"
#include "win32/win32.h"

namespace kqvexilbdu::emu::test {

inline constexpr uint32_t kTestKeyDigest = 0x5EC2E7D1;
inline constexpr uint32_t kWrongKeyDigest = kTestKeyDigest ^ 1;

// A buffer's address as a request carries it.
inline uint64_t addressOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Bytes to move through the board that differ from their neighbours and from page to
// page, so that a piece moved to the wrong place shows.
inline std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<uint8_t>(seed + index * 7 + (index >> 9));
  }
  return bytes;
}

// The outcome of one DeviceIoControl: the Win32 error (ERROR_SUCCESS when it returned
// TRUE) and the bytes returned.
struct tReply {
  DWORD error;
  DWORD bytes;
};

// A device interface handle, opened as the library's transport opens it.
class tDeviceHandle {
 public:
  explicit tDeviceHandle(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr)) {}
  ~tDeviceHandle() {
    if (isOpen()) CloseHandle(handle_);
  }
  tDeviceHandle(const tDeviceHandle&) = delete;
  tDeviceHandle& operator=(const tDeviceHandle&) = delete;

  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  tReply raw(uint32_t code, const void* input, DWORD inputLength, void* output,
             DWORD outputLength) const {
    OVERLAPPED overlapped{};
    DWORD bytes = 0;
    const BOOL done = DeviceIoControl(handle_, code, const_cast<void*>(input), inputLength, output,
                                      outputLength, &bytes, &overlapped);
    return {done ? ERROR_SUCCESS : GetLastError(), bytes};
  }

  // One well-formed request of `slot`; returns the reply structure. A request that does
  // not complete fails the test.
  template <typename tOutput, typename tInput>
  tOutput send(uint32_t code, const tInput& input) const {
    tOutput output{};
    const tReply reply = raw(code, &input, sizeof input, &output, sizeof output);
    EXPECT_EQ(reply.error, ERROR_SUCCESS) << "request 0x" << std::hex << code;
    EXPECT_EQ(reply.bytes, sizeof output);
    return output;
  }
  // The driver status of a request whose reply is the status alone.
  template <typename tInput>
  int32_t status(uint32_t code, const tInput& input) const {
    return send<tStatusOnlyOutput>(code, input).statusOut;
  }

 private:
  HANDLE handle_;
};

// A clean platform with `kBoards` boards that live in memory only, and board 1 open.
class tSimBoardTest : public ::testing::Test {
 protected:
  static constexpr unsigned kBoards = 2;

  void SetUp() override {
    resetPlatform();
    system_ = std::make_unique<tSimulatedSystem>(kBoards, "", kTestKeyDigest);
    device_ = std::make_unique<tDeviceHandle>(system_->board(0).path());
    ASSERT_TRUE(device_->isOpen());
  }
  void TearDown() override {
    device_.reset();
    system_.reset();
    EXPECT_EQ(openHandleCount(), 0u);
  }

  tSimulatedBoard& board() { return system_->board(0); }
  const tDeviceHandle& device() const { return *device_; }

  // Request helpers for the data paths the tests use most.
  int32_t writeSdram(uint32_t address, const void* buffer, uint32_t length,
                     uint32_t digest = kTestKeyDigest) const {
    return device().status(kWriteSdramRequestCode,
                           tWriteSdramInput{address, 0, addressOf(buffer), length, digest, 0, 0});
  }
  int32_t readSdram(uint32_t address, void* buffer, uint32_t length) const {
    return device().status(kReadSdramRequestCode,
                           tReadSdramInput{address, 0, addressOf(buffer), length, 0});
  }
  int32_t writeBar(uint32_t offset, uint32_t value, uint32_t digest = kTestKeyDigest) const {
    return device().status(kWriteBar32RequestCode, tWriteBar32Input{offset, value, digest, 0});
  }
  tReadBar32Output readBar(uint32_t offset) const {
    return device().send<tReadBar32Output>(kReadBar32RequestCode, tReadBar32Input{offset, 0});
  }
  int32_t setThreshold(uint32_t threshold, uint32_t digest = kTestKeyDigest) const {
    return device().status(kWriteTemperatureShutdownThresholdRequestCode,
                           tWriteTemperatureShutdownThresholdInput{threshold, digest, 0});
  }

  std::unique_ptr<tSimulatedSystem> system_;
  std::unique_ptr<tDeviceHandle> device_;
};

}  // namespace kqvexilbdu::emu::test
