// Walking the device interfaces of one interface class.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "protons/enumeration/windows/tDeviceInterfaceIterator.h"
#include "status/statusCodes.h"
#include "tests/support/allocationCounter.h"
#include "tests/transport/tPlatformTest.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {
namespace {

using nKQORVO000::kEnumerationFileName;
using nKQORVO000::tDeviceInterfaceIterator;
using nKQORVO000::tDeviceInterfacePath;
using nKQORVO000::tInterfaceClass;

constexpr GUID kBoardClassGuid = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};
constexpr GUID kOtherClassGuid = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const tInterfaceClass kBoardClass = {kBoardClassGuid, "kqvexilbdk_iVexilBD"};
constexpr char kGuard = 'x';

// Enumeration never opens a device; it only has to be registered.
class tIdleDevice final : public emu::iEmulatedDevice {
 public:
  DWORD control(emu::tIoRequest&) override { return ERROR_INVALID_FUNCTION; }
};

// A path of exactly `characters` characters. The padding cycles through the digits, so
// that a path moved one byte short or long does not read the same.
std::string pathOfLength(size_t characters) {
  std::string path = "\\\\?\\emulated#vexilbd#";
  while (path.size() < characters) path += static_cast<char>('0' + path.size() % 10);
  path.resize(characters);
  return path;
}

// A cleared path record whose text is all guard bytes, to see what is written.
tDeviceInterfacePath guardedPath() {
  tDeviceInterfacePath path;
  std::memset(path.text, kGuard, sizeof(path.text));
  path.clear();
  return path;
}

bool textIsGuardFrom(const tDeviceInterfacePath& path, size_t first) {
  for (size_t i = first; i < sizeof(path.text); ++i) {
    if (path.text[i] != kGuard) return false;
  }
  return true;
}

class DeviceInterfaceIteratorTest : public tCleanPlatformTest {
 protected:
  void addBoard(const std::string& path, const GUID& interfaceClass = kBoardClassGuid) {
    ASSERT_TRUE(emu::addDevice(interfaceClass, path.c_str(), device));
  }

  tIdleDevice device;
};

TEST_F(DeviceInterfaceIteratorTest, NoInterfaceOfTheClassIsNoError) {
  addBoard(pathOfLength(40), kOtherClassGuid);
  tStatusRecord record;
  {
    tDeviceInterfaceIterator iterator(kBoardClass, record);
    EXPECT_FALSE(iterator.hasInterface());
    EXPECT_EQ(handlesOpened(), 1u);  // the set is held until destruction
  }
  expectFreshRecord(record);
}

TEST_F(DeviceInterfaceIteratorTest, WalksThePresentInterfacesInOrderWithoutAllocating) {
  const std::string paths[] = {pathOfLength(30), pathOfLength(31), pathOfLength(251)};
  for (const std::string& path : paths) addBoard(path);
  addBoard(pathOfLength(50), kOtherClassGuid);

  std::array<tDeviceInterfacePath, 4> found;
  size_t count = 0;
  tStatusRecord record;
  uint64_t allocations = 0;
  bool hasInterfaceAfterTheEnd = true;
  {
    tAllocationCounter counter;
    tDeviceInterfaceIterator iterator(kBoardClass, record);
    for (; iterator.hasInterface() && count < found.size(); iterator.next()) {
      found[count].clear();
      iterator.getInterfacePath(found[count++], record);
    }
    iterator.next();  // past the end once more
    hasInterfaceAfterTheEnd = iterator.hasInterface();
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_FALSE(hasInterfaceAfterTheEnd);
  expectFreshRecord(record);
  ASSERT_EQ(count, 3u);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_STREQ(found[i].text, paths[i].c_str());
    EXPECT_EQ(found[i].length, paths[i].size() + 1);
  }
}

TEST_F(DeviceInterfaceIteratorTest, PathLongerThanTheRecordIsNeverDelivered) {
  for (size_t characters : {252u, 253u, 400u}) {
    SCOPED_TRACE(characters);
    emu::removeAllDevices();
    addBoard(pathOfLength(characters));
    tStatusRecord record;
    tDeviceInterfaceIterator iterator(kBoardClass, record);
    ASSERT_TRUE(iterator.hasInterface());
    tDeviceInterfacePath path = guardedPath();
    iterator.getInterfacePath(path, record);

    EXPECT_EQ(record.code, kOrvoStatusBufferTooSmall);
    EXPECT_STREQ(record.file, kEnumerationFileName);
    EXPECT_EQ(path.length, 0u);
    EXPECT_TRUE(textIsGuardFrom(path, 4));  // only the detail size field was written
  }
}

TEST_F(DeviceInterfaceIteratorTest, SetThatCannotBeHadIsReportedAndLeavesNothingToFree) {
  addBoard(pathOfLength(40));
  emu::injectFault(emu::eFunction::SetupDiGetClassDevsA, 1, ERROR_INVALID_PARAMETER);
  tStatusRecord record;
  std::optional<tDeviceInterfaceIterator> iterator;
  iterator.emplace(kBoardClass, record);

  EXPECT_EQ(record.code, kOrvoStatusInvalidParameter);
  EXPECT_STREQ(record.file, kEnumerationFileName);
  EXPECT_FALSE(iterator->hasInterface());
  const uint64_t calls = emu::systemCallCount();
  iterator->next();
  EXPECT_FALSE(iterator->hasInterface());
  iterator.reset();
  EXPECT_EQ(emu::systemCallCount(), calls);
}

TEST_F(DeviceInterfaceIteratorTest, RecordThatHoldsAnErrorMakesNoSystemCall) {
  addBoard(pathOfLength(40));
  tStatusRecord good;
  tDeviceInterfaceIterator positioned(kBoardClass, good);
  ASSERT_TRUE(positioned.hasInterface());

  tStatusRecord record;
  record.merge(kOrvoStatusNotFound, "kqVyrBDu", "earlier", 7);
  const uint64_t calls = emu::systemCallCount();
  tDeviceInterfacePath path = guardedPath();
  positioned.getInterfacePath(path, record);
  {
    tDeviceInterfaceIterator empty(kBoardClass, record);
    EXPECT_FALSE(empty.hasInterface());
  }
  EXPECT_EQ(emu::systemCallCount(), calls);
  expectRecordHolds(record, kOrvoStatusNotFound, "earlier", 7);
  EXPECT_EQ(path.length, 0u);
  EXPECT_TRUE(textIsGuardFrom(path, 0));
}

TEST_F(DeviceInterfaceIteratorTest, FailingDetailCallReportsItsMappedError) {
  addBoard(pathOfLength(40));
  tStatusRecord record;
  tDeviceInterfaceIterator iterator(kBoardClass, record);
  ASSERT_TRUE(iterator.hasInterface());
  emu::injectFault(emu::eFunction::SetupDiGetDeviceInterfaceDetailA, 1, ERROR_DEVICE_REMOVED);
  tDeviceInterfacePath path = guardedPath();
  iterator.getInterfacePath(path, record);

  EXPECT_EQ(record.code, kOrvoStatusDeviceRemoved);
  EXPECT_STREQ(record.file, kEnumerationFileName);
  EXPECT_EQ(path.length, 0u);

  // The iterator stays where it was: the next try reads the same interface.
  tStatusRecord retry;
  path.clear();
  iterator.getInterfacePath(path, retry);
  EXPECT_EQ(retry.code, 0);
  EXPECT_EQ(path.text, pathOfLength(40));
}

}  // namespace
}  // namespace kqvexilbdu::test
