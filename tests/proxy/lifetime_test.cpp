// The proxy's handle from construction to destruction, requests on a closed proxy, and
// requests that allocate nothing.
#include <gtest/gtest.h>

#include <memory>

#include "tests/proxy/proxyFixture.h"
#include "tests/support/allocationCounter.h"

namespace kqvexilbdu::test {
namespace {

class tProxyLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::resetPlatform();
    ASSERT_TRUE(emu::addDevice(kBoardInterfaceClass, kBoardPath, device_));
  }
  void TearDown() override {
    emu::removeAllDevices();
    EXPECT_EQ(emu::openHandleCount(), 0u);
  }
  tRecordingDevice device_;
};

TEST_F(tProxyLifetimeTest, ProxyThatWasNeverOpenedMakesNoSystemCall) {
  const uint64_t before = emu::systemCallCount();
  { tInterfaceProxy_iVexilBD proxy; }
  EXPECT_EQ(emu::systemCallCount(), before);
}

TEST_F(tProxyLifetimeTest, OpenProxyIsClosedOnceWhenDestroyed) {
  uint64_t closesBefore = 0;
  {
    tInterfaceProxy_iVexilBD proxy;
    tStatusRecord record;
    proxy.open(kBoardPath, record);
    ASSERT_EQ(record.code, 0);
    EXPECT_EQ(emu::openHandleCount(), 1u);
    closesBefore = emu::callCount(emu::eFunction::CloseHandle);
  }
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), closesBefore + 1);
  EXPECT_EQ(emu::openHandleCount(), 0u);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

// Destroyed through the transport base both board interface and transport share.
TEST_F(tProxyLifetimeTest, ProxyDeletedThroughItsSharedBaseClosesItsHandle) {
  auto proxy = std::make_unique<tInterfaceProxy_iVexilBD>();
  tStatusRecord record;
  proxy->open(kBoardPath, record);
  ASSERT_TRUE(proxy->isOpen());
  std::unique_ptr<nKQORVO000::iInterfaceProxy> transport(proxy.release());
  const uint64_t closesBefore = emu::callCount(emu::eFunction::CloseHandle);
  transport.reset();
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), closesBefore + 1);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

// A closed proxy sends its requests all the same; the transport fails them.
TEST_F(tProxyLifetimeTest, RequestsOnClosedProxyFailInTheTransport) {
  tInterfaceProxy_iVexilBD proxy;
  EXPECT_EQ(proxy.getSerialNum(), 0u);

  tStatusRecord record;
  EXPECT_EQ(proxy.readBar32(4, record), 0u);
  EXPECT_LT(record.code, 0);
  EXPECT_STREQ(record.file, "protons\\driver\\windowsU\\tDeviceInterfaceProxy");
  EXPECT_EQ(device_.requestCount(), 0u);
  EXPECT_FALSE(proxy.isOpen());
  emu::resetHandleMisuseCount();  // the invalid handle was used on purpose
}

TEST_F(tProxyTest, NoMethodAllocates) {
  for (const tMethodCase& method : methodCases()) {
    const auto reply = replyFor(method, kReplyResult, 3);
    device_.replyWith(reply.data(), method.outputLength);
    tStatusRecord record;
    uint64_t allocations = 0;
    {
      tAllocationCounter counter;
      method.call(proxy_, record);
      allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u) << method.name;
    EXPECT_EQ(device_.lastRequest().code, method.code) << method.name;
  }
}

}  // namespace
}  // namespace kqvexilbdu::test
