// The board's side of scripted faults (tFaultBook): each outcome takes the path that the
// same failure of a real board takes. A driver status is the board's answer in statusOut;
// a Win32 error is the driver failing the request; a pending request is one the driver
// keeps until it is cancelled; an unplug takes the device interface away, as a board
// leaving the bus does; sensor faults and thermal shutdown are the board's own state.
#include <chrono>
#include <cstring>
#include <thread>

#include "codegen/kqvexilbdk/requests.h"
#include "sim/device/tSimulatedBoard.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/callerMemory.h"

namespace kqvexilbdu::emu {

static_assert(kRuleSensorFaultBits == board::kSensorFaultMask,
              "a sensor-faults= rule takes the board's sensor-fault bits");
namespace {

// Requests that are no iVexilBD method (hold, release, unknown codes) are met only by
// rules for any request.
constexpr int kUnnamedRequest = -2;

uint64_t addressOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

void tSimulatedBoard::unplugByFault() {
  std::lock_guard lock(mutex_);
  if (!present_ && !unpluggedByFault_) return;  // gone for a reconfiguration: left to it
  if (present_) removeDevice(path_.c_str());
  present_ = false;
  unpluggedByFault_ = true;
  holds_.endAll(ERROR_DEVICE_REMOVED);
  changed_.notify_all();
}

void tSimulatedBoard::plugInAfterFault() {
  std::lock_guard lock(mutex_);
  if (!unpluggedByFault_) return;
  unpluggedByFault_ = false;
  if (!present_ && !reconnectDue_) present_ = addDevice(kBoardInterfaceClass, path_.c_str(), *this);
  changed_.notify_all();
}

DWORD tSimulatedBoard::open(DWORD, DWORD, DWORD) {
  if (faults_ == nullptr || !faults_->anythingScripted()) return ERROR_SUCCESS;
  const tFaultDecision decision =
      faults_->decideFollowed(eFaultStep::kOpen, identity(), kAnyRequest);
  return decision.outcome == eFaultOutcome::kWin32Error ? static_cast<DWORD>(decision.value)
                                                        : ERROR_SUCCESS;
}

void tSimulatedBoard::answerWithStatus(tIoRequest& request, int32_t status) {
  // Every reply but getSerialNum's ends with statusOut; the results before it read 0.
  uint8_t reply[8] = {};
  const DWORD length = request.outputLength;
  std::memcpy(reply + length - sizeof status, &status, sizeof status);
  if (copyToCaller(addressOf(request.output), reply, length)) request.bytesReturned = length;
}

bool tSimulatedBoard::meetFault(tIoRequest& request, DWORD& answer) {
  if (!faults_->anythingScripted()) return false;
  const tVexilRequestInfo* info = findVexilRequest(request.code);
  const int slot = info != nullptr ? static_cast<int>(info->slot) : kUnnamedRequest;
  const tBoardIdentity who = identity();
  if (faults_->isUnpluggedFollowed(who.rin)) {
    unplugByFault();
    answer = ERROR_DEVICE_REMOVED;
    return true;
  }
  const tFaultDecision decision = faults_->decideFollowed(eFaultStep::kControl, who, slot);
  switch (decision.outcome) {
    case eFaultOutcome::kNone:
      return false;
    case eFaultOutcome::kStatus: {
      // Only a well-formed request gets the driver's answer; any other fails as it would.
      const bool wellFormed = info != nullptr && info->slot != eVexilSlot::kGetSerialNum &&
                              request.inputLength == info->inputLength &&
                              request.outputLength == info->outputLength;
      if (!wellFormed) return false;
      answerWithStatus(request, static_cast<int32_t>(decision.value));
      answer = request.bytesReturned == info->outputLength ? ERROR_SUCCESS : kErrorNoAccess;
      return true;
    }
    case eFaultOutcome::kWin32Error:
      answer = static_cast<DWORD>(decision.value);
      return true;
    case eFaultOutcome::kDelay:
      std::this_thread::sleep_for(std::chrono::milliseconds(decision.value));
      return false;
    case eFaultOutcome::kPending:
      // The platform keeps the request until CancelIoEx reaches it (cancel() then has
      // nothing of its own to end).
      if (pendRequest(request) == 0) return false;
      answer = ERROR_IO_PENDING;
      return true;
    case eFaultOutcome::kUnplug:
      faults_->unplug(who.rin, static_cast<uint64_t>(decision.value));
      unplugByFault();
      answer = ERROR_DEVICE_REMOVED;
      return true;
    case eFaultOutcome::kSensorFaults:
      changeStateForFault(
          [](tBoardState& state, uint32_t bits) {
            state.sensorFaults = bits & board::kSensorFaultMask;
          },
          static_cast<uint32_t>(decision.value));
      return false;  // the request runs on the board as it is now
    case eFaultOutcome::kThermalShutdown:
      changeStateForFault([](tBoardState& state, uint32_t) { state.thermalShutdown = true; }, 0);
      return false;
  }
  return false;
}

}  // namespace kqvexilbdu::emu
