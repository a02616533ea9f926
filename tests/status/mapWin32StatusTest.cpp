#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "status/mapWin32Status.h"
#include "status/statusCodes.h"
#include "win32/emulated/devices/control.h"
#include "win32/win32.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

struct tMapping {
  uint32_t win32Status;
  int32_t status;
};

// The translation as the platform names it, in the order of the table.
const tMapping kExpectedMapping[kWin32StatusMappingCount] = {
    {ERROR_SUCCESS, 0},
    {ERROR_IO_PENDING, 52011},
    {ERROR_NOT_ENOUGH_MEMORY, -52000},
    {ERROR_NO_SYSTEM_RESOURCES, -52000},
    {ERROR_NOT_SUPPORTED, -52002},
    {ERROR_INVALID_FUNCTION, -52002},
    {ERROR_GEN_FAILURE, -52003},
    {ERROR_IO_DEVICE, -52003},
    {ERROR_INVALID_PARAMETER, -52005},
    {ERROR_FILE_NOT_FOUND, -52006},
    {ERROR_SEM_TIMEOUT, -52007},
    {ERROR_INTERNAL_ERROR, -52008},
    {ERROR_ACCESS_DENIED, -52009},
    {ERROR_NOT_READY, -52010},
    {ERROR_DEVICE_REMOVED, -52020},
    {ERROR_HANDLE_EOF, -52012},
    {ERROR_INSUFFICIENT_BUFFER, -52019},
    {ERROR_INSUFFICIENT_POWER, -52021},
    {ERROR_ALREADY_EXISTS, -52013},
    {ERROR_KEY_DOES_NOT_EXIST, -52006},
    {WAIT_TIMEOUT, -52007},
    {ERROR_BUSY, -52031},
};

tStatusRecord recordHolding(int32_t code, const char* file, int32_t line) {
  tStatusRecord record;
  record.merge(code, "earlier", file, line);
  return record;
}

bool sameBytes(const tStatusRecord& a, const tStatusRecord& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(Win32StatusMapping, TableHoldsTheTranslationInOrder) {
  for (size_t i = 0; i < kWin32StatusMappingCount; ++i) {
    EXPECT_EQ(kWin32StatusMapping[i].win32Status, kExpectedMapping[i].win32Status) << "entry " << i;
    EXPECT_EQ(kWin32StatusMapping[i].status, kExpectedMapping[i].status) << "entry " << i;
  }
}

TEST(Win32StatusMapping, EveryListedValueGivesItsCodeWithTheReportingSite) {
  for (size_t i = 1; i < kWin32StatusMappingCount; ++i) {
    const tMapping& mapping = kExpectedMapping[i];
    SCOPED_TRACE("win32 " + std::to_string(mapping.win32Status));
    tStatusRecord record;
    mapWin32Status(mapping.win32Status, record, "protons\\driver\\windowsU\\x", 321);
    EXPECT_EQ(record.code, mapping.status);
    EXPECT_STREQ(record.component, "kqVyrBDu");
    EXPECT_STREQ(record.file, "protons\\driver\\windowsU\\x");
    EXPECT_EQ(record.line, 321);
  }
}

TEST(Win32StatusMapping, UnlistedValuesGiveGeneralFailure) {
  // ERROR_INVALID_HANDLE is not listed; the others are the listed device installation
  // error with bits masked off or added, which must not match it.
  const uint32_t unlisted[] = {ERROR_INVALID_HANDLE, ERROR_NO_MORE_ITEMS, 0x00000204u,
                               0xE0000205u,          0xFFFFFFFFu,         0x80000000u};
  for (uint32_t value : unlisted) {
    SCOPED_TRACE("win32 " + std::to_string(value));
    tStatusRecord record;
    const int32_t mappedAt = __LINE__ + 1;
    KQVYRBD_MAP_WIN32(value, record, "status\\site");
    EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);
    EXPECT_STREQ(record.component, "kqVyrBDu");
    EXPECT_STREQ(record.file, "status\\site");
    EXPECT_EQ(record.line, mappedAt);
  }
}

// A call that reported failure is an error whatever its last error says; with no error
// value at all it is the general failure, recorded at its site like any other.
TEST(Win32StatusMapping, AFailedCallIsAnErrorAlsoWithoutAnErrorValue) {
  const tMapping cases[] = {{0, kOrvoStatusGeneralFailure},
                            {ERROR_ACCESS_DENIED, kOrvoStatusAccessDenied},
                            {ERROR_INVALID_HANDLE, kOrvoStatusGeneralFailure},
                            {ERROR_IO_PENDING, kOrvoStatusAsyncIoPending}};
  for (const auto& c : cases) {
    SCOPED_TRACE("win32 " + std::to_string(c.win32Status));
    tStatusRecord record;
    const int32_t mappedAt = __LINE__ + 1;
    KQVYRBD_MAP_FAILED_CALL(c.win32Status, record, "status\\site");
    EXPECT_EQ(record.code, c.status);
    EXPECT_STREQ(record.file, "status\\site");
    EXPECT_EQ(record.line, mappedAt);
  }
  tStatusRecord earlierError = recordHolding(-52009, "first", 5);
  mapFailedCall(0, earlierError, "second", 6);
  EXPECT_EQ(earlierError.code, -52009);
  EXPECT_EQ(earlierError.line, 5);
}

TEST(Win32StatusMapping, DeviceInstallationErrorIsComparedAsAWholeUnsignedValue) {
  tStatusRecord record;
  mapWin32Status(0xE0000204u, record, "f", 1);
  EXPECT_EQ(record.code, kOrvoStatusNotFound);
}

TEST(Win32StatusMapping, SuccessLeavesAnyRecordUnchanged) {
  const tStatusRecord records[] = {tStatusRecord(), recordHolding(52011, "a", 1),
                                   recordHolding(-52003, "b", 2)};
  for (const auto& original : records) {
    tStatusRecord record = original;
    mapWin32Status(ERROR_SUCCESS, record, "elsewhere", 99);
    EXPECT_TRUE(sameBytes(record, original)) << "code " << original.code;
  }
}

TEST(Win32StatusMapping, PendingKeepsTheEarlierPendingSite) {
  tStatusRecord record;
  mapWin32Status(ERROR_IO_PENDING, record, "first\\site", 10);
  ASSERT_EQ(record.code, kOrvoStatusAsyncIoPending);
  mapWin32Status(ERROR_IO_PENDING, record, "second\\site", 20);
  EXPECT_EQ(record.code, kOrvoStatusAsyncIoPending);
  EXPECT_STREQ(record.file, "first\\site");
  EXPECT_EQ(record.line, 10);

  // A mapped error does replace the warning.
  mapWin32Status(ERROR_BUSY, record, "third\\site", 30);
  EXPECT_EQ(record.code, kOrvoStatusBusy);
  EXPECT_STREQ(record.file, "third\\site");
}

TEST(Win32StatusMapping, AnErrorInTheRecordStaysWhateverIsMapped) {
  const tStatusRecord original = recordHolding(-52009, "first", 5);
  const uint32_t values[] = {ERROR_IO_PENDING, ERROR_GEN_FAILURE, ERROR_INVALID_HANDLE,
                             ERROR_KEY_DOES_NOT_EXIST};
  for (uint32_t value : values) {
    tStatusRecord record = original;
    mapWin32Status(value, record, "later", 6);
    EXPECT_TRUE(sameBytes(record, original)) << "win32 " << value;
  }
}

TEST(Win32StatusMapping, CodeOnlyRecordTakesOnlyTheCode) {
  alignas(tStatusRecord) unsigned char bytes[sizeof(tStatusRecord)];  // the size field says 8
  std::memset(bytes, 0xA5, sizeof(bytes));
  const uint32_t size = 8;
  const int32_t code = 0;
  std::memcpy(bytes, &size, sizeof(size));
  std::memcpy(bytes + 4, &code, sizeof(code));
  auto& record = *reinterpret_cast<tStatusRecord*>(bytes);

  mapWin32Status(ERROR_ACCESS_DENIED, record, "some\\file", 7);
  EXPECT_EQ(record.code, kOrvoStatusAccessDenied);
  EXPECT_EQ(record.size, 8u);
  for (size_t i = 8; i < sizeof(bytes); ++i) EXPECT_EQ(bytes[i], 0xA5) << "byte " << i;
}

TEST(Win32StatusMapping, NullFileNameCountsAsEmpty) {
  tStatusRecord record;
  mapWin32Status(ERROR_INVALID_HANDLE, record, nullptr, 8);
  EXPECT_EQ(record.code, kOrvoStatusGeneralFailure);
  EXPECT_STREQ(record.file, "");
}

void countText(const char*, void* context) { ++*static_cast<int*>(context); }

TEST(Win32StatusMapping, WritesNothingToTheDebuggerAndFormatsNothing) {
  int texts = 0;
  emu::setDebugListener(countText, &texts);
  const uint64_t formatted = emu::callCount(emu::eFunction::_vsnprintf_s);
  const uint64_t systemCalls = emu::systemCallCount();
  for (const auto& mapping : kExpectedMapping) {
    tStatusRecord record;
    mapWin32Status(mapping.win32Status, record, "f", 1);
  }
  tStatusRecord record;
  mapWin32Status(ERROR_INVALID_HANDLE, record, "f", 1);
  emu::setDebugListener(nullptr, nullptr);
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(emu::callCount(emu::eFunction::_vsnprintf_s), formatted);
  EXPECT_EQ(emu::systemCallCount(), systemCalls);
}

}  // namespace
}  // namespace kqvexilbdu::nKQORVO000
