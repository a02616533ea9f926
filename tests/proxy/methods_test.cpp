// Each method's request on the wire and what its caller gets back, and the request
// convention every method shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/statusCodes.h"
#include "tests/proxy/proxyFixture.h"

namespace kqvexilbdu::test {
namespace {

constexpr int32_t kDriverWarning = 7;
constexpr int32_t kDriverError = -33;

// The input's bytes: every argument field at its offset, `statusIn`, and zeros elsewhere.
void expectInputBytes(const tMethodCase& method, const tRecordingDevice::tRecordedRequest& sent,
                      int32_t statusIn) {
  std::vector<bool> covered(method.inputLength, false);
  auto expectField = [&](uint32_t offset, uint32_t width, uint64_t value) {
    EXPECT_EQ(readLittleEndian(sent.input.data() + offset, width), value)
        << "field at offset " << offset;
    for (uint32_t index = 0; index < width; ++index) covered[offset + index] = true;
  };
  for (const tInputField& field : method.fields)
    expectField(field.offset, field.width, field.value);
  expectField(method.statusInOffset, 4, static_cast<uint32_t>(statusIn));
  for (uint32_t offset = 0; offset < method.inputLength; ++offset) {
    if (!covered[offset]) {
      EXPECT_EQ(sent.input[offset], 0) << "reserved byte " << offset;
    }
  }
}

void expectTakenFromDriver(const tStatusRecord& record, int32_t code) {
  EXPECT_EQ(record.code, code);
  EXPECT_STREQ(record.component, "kqVyrBDu");
  EXPECT_STREQ(record.file, "codegen\\kqvexilbdk/tInterfaceProxy_iVexilBD");
  EXPECT_GT(record.line, 0);
}

TEST_P(tMethodTest, SendsItsLayoutAndDeliversTheReply) {
  const std::vector<int32_t> driverStatuses =
      method().statusOutOffset >= 0 ? std::vector<int32_t>{0, kDriverWarning, kDriverError}
                                    : std::vector<int32_t>{0};
  for (int32_t statusOut : driverStatuses) {
    SCOPED_TRACE("statusOut " + std::to_string(statusOut));
    replyWith(kReplyResult, statusOut);
    tStatusRecord record;
    const uint64_t delivered = method().call(proxy_, record);

    const auto& sent = device_.lastRequest();
    EXPECT_EQ(sent.code, method().code);
    EXPECT_EQ(sent.inputLength, method().inputLength);
    EXPECT_EQ(sent.inputWasNull, method().inputLength == 0);
    EXPECT_EQ(sent.outputLength, method().outputLength);
    EXPECT_TRUE(sent.outputWasZero) << "the output buffer is cleared before the request";
    if (method().statusInOffset >= 0) expectInputBytes(method(), sent, 0);

    // Results are delivered whatever the driver's status says.
    if (method().resultOffset >= 0) {
      EXPECT_EQ(delivered, expectedResult(method()));
    }
    if (statusOut == 0) {
      EXPECT_TRUE(isFresh(record));
    } else {
      expectTakenFromDriver(record, statusOut);
    }
  }
}

TEST_P(tMethodTest, ShortReplyGivesZerosNotStaleBytes) {
  device_.replyWith(nullptr, 0);
  tStatusRecord record;
  const uint64_t delivered = method().call(proxy_, record);
  ASSERT_EQ(device_.requestCount(), 1u);
  if (method().resultOffset >= 0) {
    EXPECT_EQ(delivered, 0u);
  }
  EXPECT_TRUE(isFresh(record));
}

TEST_P(tMethodTest, TransportFailureGivesTheTransportsCodeAndOrigin) {
  struct tFailure {
    const char* what;
    bool injected;  // fault injected into DeviceIoControl, else the device fails it
    DWORD error;
  };
  for (const tFailure& failure : {tFailure{"device error", false, ERROR_GEN_FAILURE},
                                  tFailure{"injected fault", true, ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(failure.what);
    auto fail = [&] {
      if (failure.injected) {
        emu::injectFault(emu::eFunction::DeviceIoControl, 1, failure.error);
      } else {
        device_.failWith(failure.error);
      }
    };
    // What the transport itself reports for this failure.
    fail();
    tStatusRecord transportRecord;
    uint8_t scratch[8] = {};
    proxy_.ioctl(method().code, scratch, sizeof(scratch), scratch, sizeof(scratch),
                 transportRecord);
    ASSERT_LT(transportRecord.code, 0);

    fail();
    tStatusRecord record;
    const uint64_t delivered = method().call(proxy_, record);
    EXPECT_EQ(delivered, method().undelivered);
    if (method().statusInOffset < 0) {
      EXPECT_TRUE(isFresh(record));
    } else {
      EXPECT_EQ(record.code, transportRecord.code);
      EXPECT_STREQ(record.component, "kqVyrBDu");
      EXPECT_STREQ(record.file, "protons\\driver\\windowsU\\tDeviceInterfaceProxy");
      EXPECT_EQ(record.line, transportRecord.line);
    }
    emu::clearFaults();
    device_.failWith(ERROR_SUCCESS);
  }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, tMethodTest, ::testing::Range<size_t>(0, 19), methodName);

// The methods that take the caller's record: all but getSerialNum.
class tRecordMethodTest : public tMethodTest {};

TEST_P(tRecordMethodTest, ErrorInRecordSendsNothing) {
  tStatusRecord record = recordHolding(kOrvoStatusGeneralFailure);
  const uint64_t callsBefore = emu::callCount(emu::eFunction::DeviceIoControl);
  const uint64_t delivered = method().call(proxy_, record);
  EXPECT_EQ(emu::callCount(emu::eFunction::DeviceIoControl), callsBefore);
  EXPECT_EQ(device_.requestCount(), 0u);
  EXPECT_EQ(delivered, method().undelivered);
  EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);
  EXPECT_STREQ(record.file, "tests\\proxy\\caller");
}

TEST_P(tRecordMethodTest, WarningInRecordTravelsInStatusIn) {
  constexpr int32_t kCallerWarning = 9;
  // A later warning does not replace the caller's; an error does.
  for (int32_t statusOut : {kDriverWarning, kDriverError}) {
    SCOPED_TRACE("statusOut " + std::to_string(statusOut));
    tStatusRecord record = recordHolding(kCallerWarning);
    replyWith(kReplyResult, statusOut);
    const uint64_t delivered = method().call(proxy_, record);
    ASSERT_EQ(device_.lastRequest().code, method().code);
    expectInputBytes(method(), device_.lastRequest(), kCallerWarning);
    if (method().resultOffset >= 0) {
      EXPECT_EQ(delivered, expectedResult(method()));
    }
    if (statusOut < 0) {
      expectTakenFromDriver(record, statusOut);
    } else {
      EXPECT_EQ(record.code, kCallerWarning);
      EXPECT_STREQ(record.file, "tests\\proxy\\caller");
    }
  }
}

std::vector<size_t> methodsWithRecord() {
  std::vector<size_t> indices;
  for (size_t index = 0; index < methodCases().size(); ++index) {
    if (methodCases()[index].statusInOffset >= 0) indices.push_back(index);
  }
  return indices;
}

INSTANTIATE_TEST_SUITE_P(MethodsWithRecord, tRecordMethodTest,
                         ::testing::ValuesIn(methodsWithRecord()), methodName);

// A result variable that is not there is sent as 0 and receives nothing.
TEST_F(tProxyTest, MissingResultVariablesAreNotWrittenThrough) {
  const auto& readTemperature = methodCases()[3];
  auto reply = replyFor(readTemperature, kReplyResult, kDriverWarning);
  device_.replyWith(reply.data(), reply.size());
  tStatusRecord record;
  proxy_.readTemperature(5, nullptr, record);
  EXPECT_EQ(readLittleEndian(device_.lastRequest().input.data() + 4, 4), 0u);
  expectTakenFromDriver(record, kDriverWarning);

  tStatusRecord streamRecord;
  proxy_.readByteStream(1, 2, 3, nullptr, 0, nullptr, streamRecord);
  EXPECT_EQ(device_.lastRequest().code, 0x80072030u);
  expectTakenFromDriver(streamRecord, kDriverWarning);
}

}  // namespace
}  // namespace kqvexilbdu::test
