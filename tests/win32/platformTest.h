// Fixture of the platform's tests: a clean platform, and no handle or pending request left
// behind by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/win32/scriptedDevice.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

inline constexpr char kDevicePath[] = "\\\\?\\emu#test#0#{5a7e1c01-21d4-4f0b-9a01-020304050607}";

class tPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::resetPlatform();
    handlesAtStart_ = emu::openHandleCount();
  }

  void TearDown() override {
    emu::resetPlatform();
    EXPECT_EQ(emu::openHandleCount(), handlesAtStart_) << "the test left handles open";
    EXPECT_EQ(emu::pendingRequestCount(), 0u) << "the test left requests pending";
  }

  // Registers `device` at kDevicePath and opens it as the library does.
  HANDLE openDevice(tScriptedDevice& device, DWORD flags = FILE_FLAG_OVERLAPPED) {
    EXPECT_TRUE(emu::addDevice(kTestClass, kDevicePath, device));
    return CreateFileA(kDevicePath, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  }

 private:
  size_t handlesAtStart_ = 0;
};

}  // namespace kqvexilbdu::test
