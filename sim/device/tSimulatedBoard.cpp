#include "sim/device/tSimulatedBoard.h"

#include <array>
#include <cstring>
#include <span>

#include "base/driver/driverStatus.h"
#include "codegen/kqvexilbdk/requests.h"
#include "protons/driver/windowsU/tThreadedRequest.h"
#include "sim/hardware/callerMemory.h"
#include "sim/hardware/registerFile.h"
#include "sim/hardware/requestDispatch.h"
#include "sim/state/boardStateFile.h"

namespace kqvexilbdu::emu {
namespace {

using nKQORVO000::kHoldRequestCode;
using nKQORVO000::kReleaseRequestCode;
using nKQORVO000::tHoldInput;

uint64_t addressOf(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

bool isReconfiguration(eVexilSlot slot) {
  return slot == eVexilSlot::kReconfigurePCIeDeviceFromFlash ||
         slot == eVexilSlot::kReconfigurePCIeDeviceFromSdram;
}

constexpr size_t kLargestInput = 40;
constexpr size_t kLargestOutput = 8;

// Who the board is: the requests that need nothing of the board's state but its identity.
bool isIdentityRequest(eVexilSlot slot) {
  return slot == eVexilSlot::kGetRin || slot == eVexilSlot::kGetSerialNum;
}

void answerIdentityRequest(eVexilSlot slot, const tBoardIdentity& identity,
                           std::array<uint8_t, kLargestOutput>& output) {
  if (slot == eVexilSlot::kGetRin) {
    const tGetRinOutput reply{identity.rin, kDriverStatusSuccess};
    std::memcpy(output.data(), &reply, sizeof reply);
  } else {
    const tGetSerialNumOutput reply{identity.serialNumber};
    std::memcpy(output.data(), &reply, sizeof reply);
  }
}

}  // namespace

// Holds the board's lock for one piece of work, with the state followed from the record;
// a lock taken from a holder that died is mended first. `held()` is false when the lock's
// bytes are damaged: the work is then refused.
class tSimulatedBoard::tLockedBoard {
 public:
  explicit tLockedBoard(const tSimulatedBoard& board)
      : board_(const_cast<tSimulatedBoard&>(board)) {
    const auto taken = board_.record_.lock();
    held_ = taken != tSharedRecord::eTaken::kFailed;
    if (!held_) return;
    if (taken == tSharedRecord::eTaken::kOwnerDied) board_.mendLocked();
    board_.followRecordLocked();
  }
  ~tLockedBoard() {
    if (held_) board_.record_.unlock();
  }
  tLockedBoard(const tLockedBoard&) = delete;
  tLockedBoard& operator=(const tLockedBoard&) = delete;
  bool held() const noexcept { return held_; }

 private:
  tSimulatedBoard& board_;
  bool held_ = false;
};

tSimulatedBoard::tSimulatedBoard(const tBoardIdentity& identity, uint32_t keyDigest,
                                 std::string path)
    : path_(std::move(path)), hardware_(identity, keyDigest) {
  record_.makePrivate(recordBytes(hardware_.state()), hardware_.state().clock);
  committed_ = hardware_.state();
  publishIdentity();
}

void tSimulatedBoard::catchUpLocked() const { hardware_.catchUpTo(clock()); }

void tSimulatedBoard::publishIdentity() {
  rin_.store(hardware_.state().identity.rin);
  serialNumber_.store(hardware_.state().identity.serialNumber);
}

// Only a shared record can change under another process; a private one holds what this
// process put there.
void tSimulatedBoard::followRecordLocked() const {
  if (!record_.isShared() || record_.sequence() == seen_) return;
  tBoardState shared;
  uint64_t sequence = 0;
  if (!record_.read(recordBytes(shared), sequence)) return;  // damaged since: kept as it was
  hardware_.state() = shared;
  committed_ = shared;
  seen_ = sequence;  // board.txt may lag behind: written_ says what this process put there
}

// The clock alone is no change worth a commit: it follows the record's counter, which every
// process catches up with under the lock.
void tSimulatedBoard::publishLocked() {
  if (!record_.isShared()) return;
  tBoardState changed = hardware_.state();
  changed.clock = committed_.clock;
  if (changed == committed_) return;
  record_.commit(recordBytes(hardware_.state()));
  committed_ = hardware_.state();
  seen_ = record_.sequence();
}

// The record itself is whole (a commit cut short never became the state in use); a page
// map may be half changed, and board.txt may be behind the record (the holder died before
// it let go of the board) or ahead of it (a board without a shared record): both follow
// the record again.
void tSimulatedBoard::mendLocked() {
  hardware_.sdram().mendInterruptedChange();
  hardware_.flash().mendInterruptedChange();
  seen_ = record_.sequence() + 1;  // the state is read from the record anew
  followRecordLocked();
  if (folder_.isOpen() && saveBoardState(folder_, hardware_.state(), &writeError_)) {
    written_ = hardware_.state();
    writeError_.clear();
  }
  record_.markConsistent();
}

tSimulatedBoard::~tSimulatedBoard() {
  unplug();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    holds_.endAll(ERROR_DEVICE_REMOVED);
    changed_.notify_all();
  }
  // Requests that came before the interface went away end before the board does (the
  // held ones just ended); the platform knows which are still inside.
  waitUntilNoRequestIsInside(*this);
  if (reconnector_.joinable()) reconnector_.join();
}

bool tSimulatedBoard::plugIn() {
  std::lock_guard lock(mutex_);
  reconnectDue_ = false;
  if (!present_) present_ = addDevice(kBoardInterfaceClass, path_.c_str(), *this);
  changed_.notify_all();
  return present_;
}

void tSimulatedBoard::unplug() {
  std::lock_guard lock(mutex_);
  reconnectDue_ = false;
  if (present_) removeDevice(path_.c_str());
  present_ = false;
  changed_.notify_all();
}

bool tSimulatedBoard::isPresent() const {
  std::lock_guard lock(mutex_);
  return present_;
}

bool tSimulatedBoard::waitUntilPresent(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return present_; });
}

void tSimulatedBoard::setReconfigurationTime(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  reconfigurationTime_ = time;
}

bool tSimulatedBoard::resetAsNew(std::string* error) {
  const tLockedBoard locked(*this);
  if (!locked.held()) return false;
  catchUpLocked();
  tBoardState fresh;
  fresh.identity = hardware_.state().identity;
  fresh.keyDigest = hardware_.state().keyDigest;
  fresh.clock = hardware_.state().clock;
  std::string problem;
  if (!hardware_.sdram().canChange(problem) || !hardware_.flash().canChange(problem)) {
    if (error != nullptr) *error = problem;
    return false;
  }
  const tBoardState before = hardware_.state();
  hardware_.state() = fresh;
  if (!keepLocked()) {
    if (error != nullptr) *error = writeError_;
    hardware_.state() = before;
    return false;
  }
  hardware_.sdram().clear();
  hardware_.flash().clear();
  hardware_.streams().clear();
  publishLocked();
  return true;
}

bool tSimulatedBoard::changeStateForFault(void (*change)(tBoardState& state, uint32_t value),
                                          uint32_t value) {
  const tLockedBoard locked(*this);
  if (!locked.held()) return false;
  catchUpLocked();
  change(hardware_.state(), value);
  const bool kept = keepLocked();
  publishLocked();
  return kept;
}

tBoardIdentity tSimulatedBoard::identity() const {
  return tBoardIdentity{rin_.load(), serialNumber_.load()};
}

uint32_t tSimulatedBoard::keyDigest() const {
  const tLockedBoard locked(*this);
  return hardware_.state().keyDigest;
}

uint64_t tSimulatedBoard::requestCount() const { return clock(); }

tBoardState tSimulatedBoard::state() const {
  const tLockedBoard locked(*this);
  catchUpLocked();
  return hardware_.state();
}

uint32_t tSimulatedBoard::readRegister(uint32_t offset) const {
  const tLockedBoard locked(*this);
  catchUpLocked();
  uint32_t value = 0;
  readBarRegister(hardware_.state(), offset, value);
  return value;
}

size_t tSimulatedBoard::heldRequestCount() const {
  std::lock_guard lock(mutex_);
  return holds_.size();
}

// Before the board is plugged in: no request runs on it yet.
bool tSimulatedBoard::keepIn(const tStateFolder& directory, const std::string& boardName,
                             std::string* error) {
  std::lock_guard lock(mutex_);
  catchUpLocked();
  tStateFolder folder;
  tBoardState text = hardware_.state();  // a board made here: board.txt holds its state
  const bool kept =
      hasSavedBoardState(directory, boardName)
          ? loadBoardState(directory, boardName, hardware_.state(), text, hardware_.sdram(),
                           hardware_.flash(), record_, folder, error)
          : createBoardState(directory, boardName, hardware_.state(), hardware_.sdram(),
                             hardware_.flash(), record_, folder, error);
  if (!kept) return false;
  publishIdentity();
  folder_ = std::move(folder);
  // A board.txt behind the record is brought up to date by the next save; where board.txt
  // is what keeps the state, a change not kept there goes back to the state loaded.
  written_ = recordKeepsState() ? text : hardware_.state();
  committed_ = hardware_.state();
  seen_ = record_.sequence();
  writeError_.clear();
  return true;
}

// board.txt brought up to date with the record. Where the record keeps the state, a
// board.txt that cannot be written (a full disk) stays behind and loses nothing: the next
// process reads the record, and a later save or a mending writes board.txt.
bool tSimulatedBoard::save(std::string* error) {
  const tLockedBoard locked(*this);
  catchUpLocked();
  if (writeStateIfChanged() || recordKeepsState()) {
    publishLocked();
    return true;
  }
  if (error != nullptr) *error = writeError_;
  return false;
}

std::string tSimulatedBoard::storageProblem() const {
  const tLockedBoard locked(*this);
  return storageProblem_;
}

// A writable shared record holds a change whole once it is committed (its page is in
// the file already: no disk can refuse it), so it is kept there; board.txt follows when
// the board is saved (a process lets go of its boards) or mended.
bool tSimulatedBoard::recordKeepsState() const noexcept {
  return record_.isShared() && record_.writable();
}

bool tSimulatedBoard::keepLocked() { return recordKeepsState() || writeStateIfChanged(); }

// The clock alone does not count as a change; it is written with the next one.
bool tSimulatedBoard::writeStateIfChanged() {
  if (!folder_.isOpen()) return true;
  tBoardState current = hardware_.state();
  current.clock = written_.clock;
  if (current == written_ && writeError_.empty()) return true;
  if (!saveBoardState(folder_, hardware_.state(), &writeError_)) return false;
  written_ = hardware_.state();
  writeError_.clear();
  return true;
}

// A board whose state cannot be kept answers as one whose memory failed: the request
// fails, and the board holds what it held before (the clock still counts it).
int32_t tSimulatedBoard::keepOrTakeBack(int32_t status) {
  storageProblem_ = status == kDriverStatusStorageFault ? hardware_.storageProblem() : "";
  if (keepLocked()) return status;
  const uint64_t clock = hardware_.state().clock;
  hardware_.state() = written_;
  hardware_.state().clock = clock;
  storageProblem_ = writeError_;
  writeError_.clear();  // what the board holds is what its folder holds again
  return kDriverStatusStorageFault;
}

DWORD tSimulatedBoard::control(tIoRequest& request) {
  tick();
  if (DWORD answer = 0; faults_ != nullptr && meetFault(request, answer)) return answer;
  if (request.code == kHoldRequestCode) return hold(request);
  if (request.code == kReleaseRequestCode) return release(request);
  return answerVexil(request);
}

// The driver has no read or write entry points: every operation is an I/O control.
DWORD tSimulatedBoard::read(tIoRequest&) {
  tick();
  return ERROR_INVALID_FUNCTION;
}

DWORD tSimulatedBoard::write(tIoRequest&) {
  tick();
  return ERROR_INVALID_FUNCTION;
}

void tSimulatedBoard::cancel(tIoRequest& request) {
  std::lock_guard lock(mutex_);
  if (holds_.cancel(&request)) changed_.notify_all();
}

// Buffered I/O: the input is read into the driver's own buffer before the operation and
// the reply written back after it, as the system does for a buffered request.
DWORD tSimulatedBoard::answerVexil(tIoRequest& request) {
  const tVexilRequestInfo* info = findVexilRequest(request.code);
  if (info == nullptr) return ERROR_INVALID_FUNCTION;
  if (request.inputLength != info->inputLength || request.outputLength != info->outputLength) {
    return ERROR_INVALID_PARAMETER;
  }
  std::array<uint8_t, kLargestInput> input{};
  std::array<uint8_t, kLargestOutput> output{};
  static_assert(sizeof(tWriteByteStreamInput) == kLargestInput);
  // Both buffers are probed before the board acts, so a request that cannot complete
  // changes nothing; the output is the caller's to be overwritten anyway. A request that
  // asks who the board is changes nothing, so its reply is its output's only write.
  const bool identityRequest = isIdentityRequest(info->slot);
  if (!copyFromCaller(input.data(), addressOf(request.input), info->inputLength) ||
      (!identityRequest &&
       !copyToCaller(addressOf(request.output), output.data(), info->outputLength))) {
    return kErrorNoAccess;
  }
  if (identityRequest) {
    answerIdentityRequest(info->slot, identity(), output);
  } else {
    // A fault-matching step, when one comes, goes here: before the board answers.
    const tLockedBoard locked(*this);
    if (!locked.held()) return ERROR_BUSY;
    catchUpLocked();
    int32_t status =
        answerVexilRequest(hardware_, info->slot, std::span(input.data(), info->inputLength),
                           std::span(output.data(), info->outputLength));
    if (info->outputLength == sizeof(tStatusOnlyOutput)) {
      // A request that changes the board answers only its status, once the change is kept.
      status = keepOrTakeBack(status);
      std::memcpy(output.data(), &status, sizeof status);
    } else {
      keepLocked();  // a change of the board's own (a thermal shutdown): tried again
    }
    publishLocked();
    if (status == kDriverStatusSuccess && isReconfiguration(info->slot)) {
      std::lock_guard lock(mutex_);
      startReconfiguration();
    }
  }
  if (!copyToCaller(addressOf(request.output), output.data(), info->outputLength)) {
    return kErrorNoAccess;
  }
  request.bytesReturned = info->outputLength;
  return ERROR_SUCCESS;
}

// The driver writes a fresh value for the caller, signals the caller's event, and keeps
// the request until a release names the value, it is cancelled, or the board goes away.
DWORD tSimulatedBoard::hold(tIoRequest& request) {
  if (request.inputLength != sizeof(tHoldInput) || request.outputLength != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  tHoldInput input{};
  if (!copyFromCaller(&input, addressOf(request.input), sizeof input)) return kErrorNoAccess;
  std::unique_lock lock(mutex_);
  if (stopping_) return ERROR_DEVICE_REMOVED;
  tHoldTable::tHold* held = holds_.add(&request);
  if (held == nullptr) return ERROR_BUSY;
  const uint64_t value = held->value;
  if (!copyToCaller(input.resultAddress, &value, sizeof value)) {
    holds_.remove(*held);
    return kErrorNoAccess;
  }
  HANDLE doneEvent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(input.doneEvent));
  if (!SetEvent(doneEvent)) {
    const uint64_t none = 0;
    copyToCaller(input.resultAddress, &none, sizeof none);
    holds_.remove(*held);
    return ERROR_INVALID_HANDLE;
  }
  changed_.wait(lock, [held] { return held->outcome != ERROR_IO_PENDING; });
  const DWORD outcome = held->outcome;
  holds_.remove(*held);
  return outcome;
}

DWORD tSimulatedBoard::release(tIoRequest& request) {
  if (request.inputLength != sizeof(uint64_t) || request.outputLength != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  uint64_t value = 0;
  if (!copyFromCaller(&value, addressOf(request.input), sizeof value)) return kErrorNoAccess;
  std::lock_guard lock(mutex_);
  if (!holds_.release(value)) return ERROR_INVALID_PARAMETER;
  changed_.notify_all();
  return ERROR_SUCCESS;
}

// Called with mutex_ held, after a reconfiguration succeeded: the board drops off the
// bus while its new image starts, so its interface goes away (requests on handles still
// open fail from now on) and comes back after the reconfiguration time. Held requests
// end with the device.
void tSimulatedBoard::startReconfiguration() {
  holds_.endAll(ERROR_DEVICE_REMOVED);
  if (present_) removeDevice(path_.c_str());
  present_ = false;
  reconnectDue_ = true;
  reconnectAt_ = std::chrono::steady_clock::now() + reconfigurationTime_;
  if (!reconnecting_) {
    // The former reconnector cleared reconnecting_ as its last step under the lock, which
    // this call holds now: it has returned or is about to.
    if (reconnector_.joinable()) reconnector_.join();
    reconnecting_ = true;
    reconnector_ = std::thread([this] { reconnect(); });
  }
  changed_.notify_all();
}

// No thread of the board outlives its work: a process that exits ends its threads before
// the simulation's destructors run (on Windows, before those of the simulation DLL), and a
// thread still waiting then could not be joined by them.
void tSimulatedBoard::reconnect() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && reconnectDue_) {
    const bool interrupted =
        changed_.wait_until(lock, reconnectAt_, [this] { return stopping_ || !reconnectDue_; });
    if (interrupted) continue;  // destroyed, or plugged in by hand
    reconnectDue_ = false;
    present_ = addDevice(kBoardInterfaceClass, path_.c_str(), *this);
    changed_.notify_all();
  }
  reconnecting_ = false;
}

}  // namespace kqvexilbdu::emu
