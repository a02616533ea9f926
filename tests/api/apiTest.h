// The fixture of the API tests: a clean emulated platform, boards registered in the
// order the system lists them, and after every test the check that no call left an
// interface open or used a handle it did not own.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/api/testBoard.h"
#include "tests/support/allocationCounter.h"

namespace kqvexilbdu::test {

class tApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers a board at a path of its own, listed after the boards added before it.
  tTestBoard& addBoard(uint32_t rin, uint64_t serialNum = 0);
  // Registers a board at `path`.
  tTestBoard& addBoardAt(const std::string& path, uint32_t rin, uint64_t serialNum = 0);
  // Registers a device that the test keeps, as addBoard does a board.
  void addDevice(emu::iEmulatedDevice& device);
  // Back to a clean platform without boards, for a test that makes several runs; devices
  // that the test keeps may be destroyed after it.
  void removeBoards();

  // Runs `call` and checks that it allocated nothing on the heap; returns its code.
  template <typename tCall>
  static int32_t callWithoutAllocation(tCall&& call) {
    tAllocationCounter allocations;
    const int32_t code = call();
    EXPECT_EQ(allocations.allocations(), 0u);
    return code;
  }

 private:
  void addDeviceAt(const std::string& path, emu::iEmulatedDevice& device);

  std::deque<tTestBoard> boards_;
  std::deque<std::string> paths_;
};

// What a fresh call may use of the platform, function by function.
struct tSystemCalls {
  uint64_t getClassDevs = 0;
  uint64_t enumInterfaces = 0;
  uint64_t getInterfaceDetail = 0;
  uint64_t createFile = 0;
  uint64_t deviceIoControl = 0;
  uint64_t closeHandle = 0;
  uint64_t destroyInfoList = 0;

  bool operator==(const tSystemCalls&) const = default;
};

// The counts of those seven functions since the last resetCallCounts.
tSystemCalls countedSystemCalls();
// The calls of every other emulated function since then (GetLastError included),
// which a call that meets no failure makes none of.
uint64_t otherPlatformCalls();

void PrintTo(const tSystemCalls& calls, std::ostream* out);

// Names each case of a parameterised test after the `name` of its parameter.
struct tCaseName {
  template <typename tCase>
  std::string operator()(const ::testing::TestParamInfo<tCase>& test) const {
    return std::string(test.param.name);
  }
};

}  // namespace kqvexilbdu::test
