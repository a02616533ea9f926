/*
 * Sets up and clears the emulated platform around each API test and keeps the boards and paths
 * registered on it. Every way of adding a device ends in addDeviceAt, which stores the path and
 * registers the device under the stored copy. Boards and paths live in deques, whose elements stay
 * in place as more are appended, so references given out earlier hold until removeBoards or the
 * end of the fixture. The counting functions split the emulator's call counters into seven named
 * functions and the rest.
 */
#include "tests/api/apiTest.h"

#include <ostream>

#include "tests/api/boardFunctions.h"

namespace kqvexilbdu::test {

using emu::callCount;
using emu::eFunction;

namespace {

// The interface path of the `index`th device a test registers.
std::string interfacePath(size_t index) {
  return "\\\\?\\root#kqvexilbd#000" + std::to_string(index) +
         "#{ee4ab961-4758-44af-86ec-446a87e4574a}";
}

}  // namespace

void tApiTest::SetUp() {
  emu::resetPlatform();
  refillReadBuffer();
}

void tApiTest::TearDown() {
  EXPECT_EQ(emu::openHandleCount(), 0u) << "a call left a handle open";
  EXPECT_EQ(emu::handleMisuseCount(), 0u) << "a call used a handle it did not own";
  // The fixture's members are destroyed after TearDown, so the devices are unregistered here while
  // the boards still exist.
  emu::resetPlatform();
}

tTestBoard& tApiTest::addBoard(uint32_t rin, uint64_t serialNum) {
  // The index is the number of paths kept so far, whichever function added them: the first
  // device's path contains #0000#, the next one's #0001#.
  return addBoardAt(interfacePath(paths_.size()), rin, serialNum);
}

tTestBoard& tApiTest::addBoardAt(const std::string& path, uint32_t rin, uint64_t serialNum) {
  tTestBoard& board = boards_.emplace_back(rin, serialNum);
  addDeviceAt(path, board);
  return board;
}

void tApiTest::addDevice(emu::iEmulatedDevice& device) {
  addDeviceAt(interfacePath(paths_.size()), device);
}

void tApiTest::addDeviceAt(const std::string& path, emu::iEmulatedDevice& device) {
  const std::string& kept = paths_.emplace_back(path);
  EXPECT_TRUE(emu::addDevice(kBoardClass, kept.c_str(), device));
}

void tApiTest::removeBoards() {
  emu::resetPlatform();  // unregisters the devices before the boards go
  boards_.clear();
  paths_.clear();
}

tSystemCalls countedSystemCalls() {
  return {callCount(eFunction::SetupDiGetClassDevsA),
          callCount(eFunction::SetupDiEnumDeviceInterfaces),
          callCount(eFunction::SetupDiGetDeviceInterfaceDetailA),
          callCount(eFunction::CreateFileA),
          callCount(eFunction::DeviceIoControl),
          callCount(eFunction::CloseHandle),
          callCount(eFunction::SetupDiDestroyDeviceInfoList)};
}

uint64_t otherPlatformCalls() {
  uint64_t all = 0;
  for (unsigned index = 0; index < static_cast<unsigned>(eFunction::kCount); ++index) {
    all += callCount(static_cast<eFunction>(index));
  }
  const tSystemCalls counted = countedSystemCalls();
  // The seven named counts are part of the sum, so the unsigned subtraction does not wrap: 9 calls
  // in all with 7 of them counted leave 2.
  return all - counted.getClassDevs - counted.enumInterfaces - counted.getInterfaceDetail -
         counted.createFile - counted.deviceIoControl - counted.closeHandle -
         counted.destroyInfoList;
}

void PrintTo(const tSystemCalls& calls, std::ostream* out) {
  *out << "{GetClassDevs " << calls.getClassDevs << ", EnumInterfaces " << calls.enumInterfaces
       << ", GetInterfaceDetail " << calls.getInterfaceDetail << ", CreateFile " << calls.createFile
       << ", DeviceIoControl " << calls.deviceIoControl << ", CloseHandle " << calls.closeHandle
       << ", DestroyInfoList " << calls.destroyInfoList << "}";
}

}  // namespace kqvexilbdu::test
