// A proxy opened on a recording device, on a clean emulated platform; every test ends
// with no handle left open and no handle misused.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "tests/proxy/methodCases.h"
#include "tests/proxy/recordingDevice.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

inline constexpr GUID kBoardInterfaceClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};
inline constexpr char kBoardPath[] = "\\\\?\\kqvyrbd#proxy-test#0";

// A record that holds `code` from an origin no proxy writes.
inline tStatusRecord recordHolding(int32_t code) {
  tStatusRecord record;
  record.merge(code, "caller", "tests\\proxy\\caller", 11);
  return record;
}

inline bool isFresh(const tStatusRecord& record) {
  return record.code == 0 && record.component[0] == '\0' && record.file[0] == '\0' &&
         record.line == 0;
}

class tProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::resetPlatform();
    ASSERT_TRUE(emu::addDevice(kBoardInterfaceClass, kBoardPath, device_));
    tStatusRecord record;
    proxy_.open(kBoardPath, record);
    ASSERT_EQ(record.code, 0);
    ASSERT_TRUE(proxy_.isOpen());
  }

  void TearDown() override {
    proxy_.close();
    emu::removeAllDevices();
    EXPECT_EQ(emu::openHandleCount(), 0u);
    EXPECT_EQ(emu::handleMisuseCount(), 0u);
  }

  tRecordingDevice device_;  // outlives the proxy's handle
  tInterfaceProxy_iVexilBD proxy_;
};

// The same, once for each method of the case table.
class tMethodTest : public tProxyTest, public ::testing::WithParamInterface<size_t> {
 protected:
  const tMethodCase& method() const { return methodCases()[GetParam()]; }

  void replyWith(uint64_t result, int32_t statusOut) {
    const auto reply = replyFor(method(), result, statusOut);
    device_.replyWith(reply.data(), method().outputLength);
  }
};

inline std::string methodName(const ::testing::TestParamInfo<size_t>& info) {
  return methodCases()[info.param].name;
}

}  // namespace kqvexilbdu::test
