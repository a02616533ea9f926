// A transport test: one test device registered at kBoardPath on a clean platform.
#pragma once

#include <gtest/gtest.h>

#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "tests/transport/tPlatformTest.h"
#include "tests/transport/tTestDevice.h"

namespace kqvexilbdu::test {

class tTransportTest : public tCleanPlatformTest {
 protected:
  void SetUp() override {
    tCleanPlatformTest::SetUp();
    ASSERT_TRUE(emu::addDevice(kBoardClass, kBoardPath, device));
  }

  // Opens `transport` on the test device; the open itself is tested elsewhere.
  static void openTransport(nKQORVO000::tDeviceInterfaceProxy& transport) {
    tStatusRecord record;
    transport.open(kBoardPath, record);
    ASSERT_TRUE(transport.isOpen());
  }

  tTestDevice device;
};

}  // namespace kqvexilbdu::test
