// Synchronous requests on the transport: ioctl, read and write.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "status/statusCodes.h"
#include "tests/support/allocationCounter.h"
#include "tests/transport/tTransportTest.h"

namespace kqvexilbdu::test {
namespace {

using nKQORVO000::kTransportFileName;
using nKQORVO000::tDeviceInterfacePath;
using nKQORVO000::tDeviceInterfaceProxy;
using nKQORVO000::tThreadedRequest;

constexpr uint32_t kRequestCode = 0x80076010;
constexpr std::array<uint8_t, 12> kInput = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr std::array<uint8_t, 8> kReply = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

class TransportRequestTest : public tTransportTest {
 protected:
  void SetUp() override {
    tTransportTest::SetUp();
    device.replyWith(kReply.data(), kReply.size());
  }
};

TEST_F(TransportRequestTest, IoctlSendsBothBuffersAndReturnsTheDriversByteCount) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  std::array<uint8_t, 16> output{};
  tStatusRecord record;
  const uint32_t bytes =
      transport.ioctl(kRequestCode, kInput.data(), kInput.size(), output.data(), 16, record);

  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(bytes, kReply.size());
  EXPECT_EQ(std::memcmp(output.data(), kReply.data(), kReply.size()), 0);
  ASSERT_EQ(device.requestCount(), 1u);
  const tSeenRequest seen = device.request(0);
  EXPECT_EQ(seen.kind, eRequestKind::kControl);
  EXPECT_EQ(seen.code, kRequestCode);
  EXPECT_EQ(seen.inputLength, kInput.size());
  EXPECT_EQ(std::memcmp(seen.inputBytes.data(), kInput.data(), kInput.size()), 0);
  EXPECT_EQ(seen.outputLength, 16u);
}

TEST_F(TransportRequestTest, ReadAndWriteReachTheDevicesReadAndWrite) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  std::array<uint8_t, 32> buffer{};
  tStatusRecord record;

  EXPECT_EQ(transport.read(buffer.data(), 32, record), kReply.size());
  EXPECT_EQ(std::memcmp(buffer.data(), kReply.data(), kReply.size()), 0);
  EXPECT_EQ(transport.write(kInput.data(), kInput.size(), record), kInput.size());
  EXPECT_EQ(record.code, 0);

  ASSERT_EQ(device.requestCount(), 2u);
  EXPECT_EQ(device.request(0).kind, eRequestKind::kRead);
  EXPECT_EQ(device.request(0).outputLength, 32u);
  EXPECT_EQ(device.request(1).kind, eRequestKind::kWrite);
  EXPECT_EQ(device.request(1).inputLength, kInput.size());
  EXPECT_EQ(std::memcmp(device.request(1).inputBytes.data(), kInput.data(), kInput.size()), 0);
}

// One operation of the request family, sent on an open transport.
using tOperation = std::function<uint32_t(tDeviceInterfaceProxy&, tStatusRecord&)>;

struct tNamedOperation {
  const char* name;
  tOperation send;
};

std::array<tNamedOperation, 3> requestFamily() {
  return {{
      {"ioctl",
       [](tDeviceInterfaceProxy& transport, tStatusRecord& record) {
         std::array<uint8_t, 16> output{};
         return transport.ioctl(kRequestCode, kInput.data(), kInput.size(), output.data(), 16,
                                record);
       }},
      {"read",
       [](tDeviceInterfaceProxy& transport, tStatusRecord& record) {
         std::array<uint8_t, 16> buffer{};
         return transport.read(buffer.data(), 16, record);
       }},
      {"write",
       [](tDeviceInterfaceProxy& transport, tStatusRecord& record) {
         return transport.write(kInput.data(), kInput.size(), record);
       }},
  }};
}

TEST_F(TransportRequestTest, FailedRequestReportsTheMappedErrorAtTheTransport) {
  device.failWith(ERROR_NOT_READY);
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  for (const tNamedOperation& operation : requestFamily()) {
    SCOPED_TRACE(operation.name);
    tStatusRecord record;
    EXPECT_EQ(operation.send(transport, record), 0u);
    EXPECT_EQ(record.code, kOrvoStatusNotReady);
    EXPECT_STREQ(record.component, "kqVyrBDu");
    EXPECT_STREQ(record.file, kTransportFileName);
  }
}

TEST_F(TransportRequestTest, WarningInTheRecordDoesNotStopARequest) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  for (const tNamedOperation& operation : requestFamily()) {
    SCOPED_TRACE(operation.name);
    tStatusRecord record;
    record.merge(kOrvoStatusAsyncIoPending, "kqVyrBDu", "earlier", 7);
    const size_t before = device.requestCount();

    EXPECT_GT(operation.send(transport, record), 0u);
    EXPECT_EQ(device.requestCount(), before + 1);
    expectRecordHolds(record, kOrvoStatusAsyncIoPending, "earlier", 7);
  }
}

TEST_F(TransportRequestTest, RecordThatHoldsAnErrorMakesNoSystemCall) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  tDeviceInterfacePath path;
  std::strcpy(path.text, kBoardPath);
  path.length = std::strlen(kBoardPath) + 1;
  tThreadedRequest request{};

  std::vector<tNamedOperation> operations = {
      {"open from a path",
       [](tDeviceInterfaceProxy& target, tStatusRecord& record) {
         target.open(kBoardPath, record);
         return 0u;
       }},
      {"open from a path record",
       [&path](tDeviceInterfaceProxy& target, tStatusRecord& record) {
         target.open(path, record);
         return 0u;
       }},
      {"startThreadedRequest",
       [&request](tDeviceInterfaceProxy& target, tStatusRecord& record) {
         return static_cast<uint32_t>(target.startThreadedRequest(1, 2, 3, request, record));
       }},
  };
  for (const tNamedOperation& operation : requestFamily()) operations.push_back(operation);

  for (const tNamedOperation& operation : operations) {
    SCOPED_TRACE(operation.name);
    tStatusRecord record;
    record.merge(kOrvoStatusNotFound, "kqVyrBDu", "earlier", 7);
    const uint64_t calls = emu::systemCallCount();

    EXPECT_EQ(operation.send(transport, record), 0u);
    EXPECT_EQ(emu::systemCallCount(), calls);
    expectRecordHolds(record, kOrvoStatusNotFound, "earlier", 7);
    EXPECT_TRUE(transport.isOpen());
  }
  EXPECT_EQ(device.requestCount(), 0u);
  EXPECT_EQ(device.opens(), 1u);
  EXPECT_EQ(request.holdValue, 0u);
}

TEST_F(TransportRequestTest, IoctlOnAClosedTransportFailsInTheSystemCall) {
  tDeviceInterfaceProxy transport;
  tStatusRecord record;
  EXPECT_EQ(transport.ioctl(kRequestCode, kInput.data(), kInput.size(), nullptr, 0, record), 0u);

  // The system refuses the invalid handle (ERROR_INVALID_HANDLE, which maps to the general
  // failure); the platform counts that use, which is this test's intent.
  EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);
  EXPECT_STREQ(record.file, kTransportFileName);
  EXPECT_EQ(device.requestCount(), 0u);
  EXPECT_EQ(emu::handleMisuseCount(), 1u);
  emu::resetHandleMisuseCount();
}

TEST_F(TransportRequestTest, RequestsMakeNoHeapAllocation) {
  tDeviceInterfaceProxy transport;
  openTransport(transport);
  std::array<uint8_t, 16> buffer{};
  tStatusRecord record;
  tStatusRecord failed;
  uint64_t allocations = 0;
  {
    tAllocationCounter counter;
    transport.ioctl(kRequestCode, kInput.data(), kInput.size(), buffer.data(), 16, record);
    transport.read(buffer.data(), 16, record);
    transport.write(kInput.data(), kInput.size(), record);
    device.failWith(ERROR_GEN_FAILURE);
    transport.ioctl(kRequestCode, kInput.data(), kInput.size(), buffer.data(), 16, failed);
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(failed.code, kOrvoStatusGeneralFailure);
  EXPECT_EQ(device.requestCount(), 4u);
}

}  // namespace
}  // namespace kqvexilbdu::test
