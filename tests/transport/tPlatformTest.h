// A test on a clean emulated platform that leaves no handle open and misuses none.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "status/tStatusRecord.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

class tCleanPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::resetPlatform();
    handlesAtStart_ = emu::openHandleCount();
  }

  // Objects that hold handles live in the test body, so they are gone by now.
  void TearDown() override {
    EXPECT_EQ(emu::openHandleCount(), handlesAtStart_) << "a handle was left open";
    EXPECT_EQ(emu::handleMisuseCount(), 0u) << "a closed, unknown or wrong-kind handle was used";
    EXPECT_EQ(emu::pendingRequestCount(), 0u) << "a request outlived the test";
    emu::setDebugListener(nullptr, nullptr);
    emu::resetPlatform();
  }

  // Handles open now beyond those that were open when the test started.
  size_t handlesOpened() const { return emu::openHandleCount() - handlesAtStart_; }

 private:
  size_t handlesAtStart_ = 0;
};

// The record holds `code`, raised by the library at `file` and `line`.
inline void expectRecordHolds(const tStatusRecord& record, int32_t code, const char* file,
                              int32_t line) {
  EXPECT_EQ(record.code, code);
  EXPECT_STREQ(record.component, kComponentName);
  EXPECT_STREQ(record.file, file);
  EXPECT_EQ(record.line, line);
  EXPECT_EQ(record.extra[0], 0u);
}

// The record is still as fresh as it was made.
inline void expectFreshRecord(const tStatusRecord& record) {
  EXPECT_EQ(record.code, 0);
  EXPECT_STREQ(record.component, "");
  EXPECT_STREQ(record.file, "");
  EXPECT_EQ(record.line, 0);
  EXPECT_EQ(record.extra[0], 0u);
}

}  // namespace kqvexilbdu::test
