// Every platform call that an exported function makes, made to fail in turn with each
// error of a table: the call ends with the status its design gives that failure, and
// leaves no handle open, no request pending and nothing allocated.
//
// The positions are found, not listed: a clean run of the function counts its calls of
// each platform function, and each of those calls is then failed alone. Two boards are
// listed, the wanted one second, so that the search passes over the first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "include/kqVyrBDu.h"
#include "tests/api/apiTest.h"
#include "tests/api/boardFunctions.h"
#include "tests/api/pendingBoard.h"

namespace kqvexilbdu::test {
namespace {

using emu::eFunction;

// Each error and the code that the library's mapping table gives it.
struct tInjectedError {
  DWORD error;
  int32_t mapped;
};
constexpr tInjectedError kErrors[] = {
    {ERROR_INVALID_HANDLE, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_ACCESS_DENIED, KQVYRBD_STATUS_ACCESS_DENIED},
    {ERROR_NOT_FOUND, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_OPERATION_ABORTED, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_IO_INCOMPLETE, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_NOT_ENOUGH_MEMORY, KQVYRBD_STATUS_OUT_OF_MEMORY},
    {ERROR_GEN_FAILURE, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_DEVICE_NOT_CONNECTED, KQVYRBD_STATUS_GENERAL_FAILURE},
    {ERROR_FILE_NOT_FOUND, KQVYRBD_STATUS_NOT_FOUND},
    {ERROR_BUSY, KQVYRBD_STATUS_BUSY},
    // A call that failed without saying why is a failure all the same.
    {0, KQVYRBD_STATUS_GENERAL_FAILURE},
};

constexpr uint32_t kOtherRin = kTableRin + 10;
constexpr uint64_t kOtherSerial = 1;
constexpr uint64_t kWantedSerial = 2;

// How the boards answer: at once, or by leaving the function's request pending (which the
// library then cancels and waits for).
enum class eBoards { kAnswering, kPending };

// One of the seventeen board functions of the table, or (without one) the search by
// serial number, which sends no request of its own to be left pending.
struct tSweptExport {
  std::string name;
  const tBoardFunction* function;
  eBoards boards;
};

std::vector<tSweptExport> sweptExports() {
  std::vector<tSweptExport> exports;
  for (const auto& function : boardFunctions()) {
    exports.push_back({function.name, &function, eBoards::kAnswering});
    exports.push_back({function.name + "Pending", &function, eBoards::kPending});
  }
  exports.push_back({"getRINFromSerialNum", nullptr, eBoards::kAnswering});
  return exports;
}

void PrintTo(const tSweptExport& swept, std::ostream* out) { *out << swept.name; }

int32_t callExport(const tSweptExport& swept) {
  if (swept.function == nullptr) {
    uint32_t rin = 0;
    return kqVyrBD_getRINFromSerialNum(kWantedSerial, &rin);
  }
  tOutputs outputs;
  return swept.function->call(kTableRin, kKey, outputs);
}

struct tPosition {
  eFunction function;
  unsigned nth;  // 1 = the function's first call in the export's run
};

class tFaultSweepTest : public tApiTest, public ::testing::WithParamInterface<tSweptExport> {
 protected:
  void TearDown() override {
    tApiTest::TearDown();
    emu::closeOpenHandles();  // what a failed case left open stays out of the next test
  }

  // Fresh boards for one run, of the kind `boards`: a pending request of theirs completes
  // after `delay`.
  void addBoards(eBoards boards, std::chrono::milliseconds delay) {
    removeBoards();
    pending_.clear();
    addSweptBoard(boards, kOtherRin, kOtherSerial, delay);
    addSweptBoard(boards, kTableRin, kWantedSerial, delay);
    emu::resetCallCounts();
  }

  // The positions of the platform calls of a clean run and the run's own result; and the
  // result of the call whose request completes at once, as boards that answer it give.
  std::vector<tPosition> cleanRun(int32_t& result, int32_t& completedResult) {
    addBoards(eBoards::kAnswering, kSafetyDelay);
    completedResult = callExport(GetParam());
    addBoards(GetParam().boards, kSafetyDelay);
    result = callExport(GetParam());
    std::vector<tPosition> positions;
    for (unsigned index = 0; index < static_cast<unsigned>(eFunction::kCount); ++index) {
      const auto function = static_cast<eFunction>(index);
      if (!emu::takesFaults(function)) continue;
      for (unsigned nth = 1; nth <= emu::callCount(function); ++nth) {
        positions.push_back({function, nth});
      }
    }
    EXPECT_EQ(emu::openHandleCount(), 0u);
    return positions;
  }

  // The status that the design gives a call whose platform call at `position` failed with
  // `error`, when the same call without the fault gives `clean` and with its request
  // completed gives `completed`.
  int32_t expectedStatus(const tPosition& position, const tInjectedError& error, int32_t clean,
                         int32_t completed) const {
    switch (position.function) {
      case eFunction::SetupDiEnumDeviceInterfaces:  // ends the walk before the wanted board
        return KQVYRBD_STATUS_BOARD_NOT_FOUND;
      case eFunction::CloseHandle:                   // a failed close is passed over,
      case eFunction::SetupDiDestroyDeviceInfoList:  // as is a failed release of the list
      case eFunction::OutputDebugStringA:            // and a report nobody may hear
        return clean;
      case eFunction::CancelIoEx:  // the wait goes on until the board completes the request
        return completed;
      case eFunction::DeviceIoControl:
        if (GetParam().function == nullptr && position.nth <= 2) {
          // A failed serial request counts as serial number 0: the first board is no match
          // anyway, the wanted one is missed.
          return position.nth == 1 ? clean : KQVYRBD_STATUS_BOARD_NOT_FOUND;
        }
        return error.mapped;
      default:
        return error.mapped;
    }
  }

  // What a close that failed leaves open: the device file or the list.
  static size_t expectedLeftOpen(const tPosition& position) {
    return position.function == eFunction::CloseHandle ||
                   position.function == eFunction::SetupDiDestroyDeviceInfoList
               ? 1
               : 0;
  }

  void runCase(const tPosition& position, const tInjectedError& error, int32_t clean,
               int32_t completed) {
    SCOPED_TRACE(std::string(emu::functionName(position.function)) + " call " +
                 std::to_string(position.nth) + " fails with " + std::to_string(error.error));
    // With the cancel failed, only the board's own completion ends the wait.
    addBoards(GetParam().boards,
              position.function == eFunction::CancelIoEx ? kPromptDelay : kSafetyDelay);
    emu::injectFault(position.function, position.nth, error.error);
    const int32_t status = callWithoutAllocation([] { return callExport(GetParam()); });
    emu::clearFaults();
    EXPECT_EQ(status, expectedStatus(position, error, clean, completed));
    EXPECT_EQ(emu::pendingRequestCount(), 0u) << "a request was left pending";
    EXPECT_EQ(emu::handleMisuseCount(), 0u) << "a handle was used that the call did not own";
    EXPECT_EQ(emu::closeOpenHandles(), expectedLeftOpen(position)) << "handles left open";
  }

  void addSweptBoard(eBoards boards, uint32_t rin, uint64_t serialNum,
                     std::chrono::milliseconds delay) {
    if (boards == eBoards::kPending) {
      addDevice(*pending_.emplace_back(std::make_unique<tPendingBoard>(rin, serialNum, delay)));
    } else {
      addBoard(rin, serialNum);
    }
  }

  // A pending request is completed by its board at the latest after kSafetyDelay, so that
  // even a call that never cancels it ends; kPromptDelay where the cancel is made to fail.
  static constexpr std::chrono::milliseconds kSafetyDelay{5000};
  static constexpr std::chrono::milliseconds kPromptDelay{1};

  std::deque<std::unique_ptr<tPendingBoard>> pending_;
};

TEST_P(tFaultSweepTest, EveryFailedPlatformCallEndsAsDesignedAndLeavesNothingBehind) {
  int32_t clean = 0;
  int32_t completed = 0;
  const std::vector<tPosition> positions = cleanRun(clean, completed);
  ASSERT_FALSE(positions.empty());
  for (const tPosition& position : positions) {
    for (const tInjectedError& error : kErrors) runCase(position, error, clean, completed);
  }
  std::printf("%s: %zu positions x %zu errors\n", GetParam().name.c_str(), positions.size(),
              std::size(kErrors));
}

INSTANTIATE_TEST_SUITE_P(Sweep, tFaultSweepTest, ::testing::ValuesIn(sweptExports()), tCaseName());

}  // namespace
}  // namespace kqvexilbdu::test
