// One simulated board as a device of the emulated Win32 platform: it plays the board's
// kernel driver behind one device interface of the driver's class and answers the
// nineteen iVexilBD requests and the hold/release pair, through the very calls the
// library makes (CreateFileA, DeviceIoControl). sim/README.md documents the board.
//
// Requests follow buffered I/O control rules: an unknown code fails with
// ERROR_INVALID_FUNCTION, input or output lengths other than the request's with
// ERROR_INVALID_PARAMETER, request buffers the process cannot access with
// ERROR_NOACCESS. A well-formed request always completes; the board's own answer is the
// driver status in `statusOut`.
//
// Thread- and process-safe: requests from any number of threads and processes are
// answered one at a time, each under the board's lock (tCrossProcessLock) for its own work
// only; a held request waits without blocking the others. With a state directory the
// board's small state lives in its shared record (sim/state/tSharedRecord.h) and its memories
// in files every process maps, so that what one process changes is what the next request
// of any process sees; a process that dies holding the lock hands it on, and the next
// holder mends what it left (its record is whole already; a page map cut short is
// finished and board.txt is written from the record, which board.txt otherwise follows
// only when a process saves its boards). Every request ticks the board's
// clock in the record on its arrival without the lock, and the next request that takes
// the lock lets the thermal watch look at every tick since. Requests that ask only who
// the board is (getRIN, getSerialNum, which every call sends to each board it tries on
// its way to the one it wants) and malformed ones take no lock at all. Boards share no
// lock with each other. Accessors take the board's lock, except sdram() and flash(), which
// hand out the memories themselves for tests and tools to look at while no request runs.
// What stays with each process: byte streams, held requests, and the moment its board
// is away after a reconfiguration.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "base/files/tStateFolder.h"
#include "sim/device/tHoldTable.h"
#include "sim/faults/tFaultBook.h"
#include "sim/hardware/tBoardHardware.h"
#include "sim/hardware/tBoardState.h"
#include "sim/state/tSharedRecord.h"
#include "win32/emulated/devices/control.h"
#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

// The interface class of the board's driver, {EE4AB961-4758-44AF-86EC-446A87E4574A}.
inline constexpr GUID kBoardInterfaceClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};

// ERROR_NOACCESS: a request buffer that the process cannot read or write.
inline constexpr DWORD kErrorNoAccess = 998;

class tSimulatedBoard final : public iEmulatedDevice {
 public:
  static constexpr std::chrono::milliseconds kDefaultReconfigurationTime{100};

  // A board that is not yet registered; plugIn() makes its interface appear at `path`.
  tSimulatedBoard(const tBoardIdentity& identity, uint32_t keyDigest, std::string path);
  // Takes the interface away, ends held requests and waits for requests in progress.
  ~tSimulatedBoard() override;
  tSimulatedBoard(const tSimulatedBoard&) = delete;
  tSimulatedBoard& operator=(const tSimulatedBoard&) = delete;

  // ---- presence of the device interface ---------------------------------------------
  bool plugIn();
  void unplug();
  bool isPresent() const;
  // Blocks until the interface is registered (it is gone for the reconfiguration time
  // after a reconfiguration); false when `timeout` ran out first.
  bool waitUntilPresent(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void setReconfigurationTime(std::chrono::milliseconds time);
  const std::string& path() const noexcept { return path_; }

  // ---- inspection -------------------------------------------------------------------
  tBoardIdentity identity() const;
  uint32_t keyDigest() const;
  uint64_t requestCount() const;  // requests that reached the board, malformed ones too
  tBoardState state() const;
  // The BAR0 register at `offset` as readBar32 would answer it (0 when refused).
  uint32_t readRegister(uint32_t offset) const;
  size_t heldRequestCount() const;
  tSparseMemory& sdram() noexcept { return hardware_.sdram(); }
  tSparseMemory& flash() noexcept { return hardware_.flash(); }

  // ---- state directory (sim/state/boardStateFile.h) ----------------------------------------
  // Keeps the board in the folder `boardName` of the state directory from now on: the
  // board kept there is loaded (its identity and key digest win over this board's), or,
  // when the folder holds none, this board is stored there. Then every request that
  // changes the small state keeps it before it is answered (committed in the shared
  // record; in board.txt where the record is this process's own), and the memories live
  // in their files. False with a message in `error` (when given) when the directory's state
  // cannot be read or made; the board is then unchanged and the directory left as it was.
  bool keepIn(const tStateFolder& directory, const std::string& boardName,
              std::string* error = nullptr);
  // Writes the small state when it changed since it was last written (a write that
  // failed is tried again); false with the reason when it cannot be written. Requests that
  // change nothing but the clock are not worth a write: their ticks are written with the
  // next change. Where the shared record keeps the state, a board.txt that cannot be
  // written stays behind and this is no failure: the record holds it all.
  bool save(std::string* error = nullptr);
  // Why the last request that changes the board failed with kDriverStatusStorageFault (its
  // memory or its state could not be written); empty when it did not fail so.
  std::string storageProblem() const;
  // The board as new, live: its memories blank, its state as made (identity and key
  // digest kept), for every process that uses it from its next request on. False with
  // the reason when the state cannot be kept.
  bool resetAsNew(std::string* error = nullptr);

  // ---- scripted faults (sim/faults/, defined in boardFaults.cpp) ------------
  // Requests meet the faults of `book` from now on (null: none); set before any request.
  void followFaults(tFaultBook* book) { faults_ = book; }
  // The board leaves the bus as a scripted unplug makes it, or comes back after one; a
  // board gone for another reason (a reconfiguration) is left to that.
  void unplugByFault();
  void plugInAfterFault();

  // ---- iEmulatedDevice ----------------------------------------------------------------
  DWORD open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) override;
  DWORD control(tIoRequest& request) override;
  DWORD read(tIoRequest& request) override;
  DWORD write(tIoRequest& request) override;
  void cancel(tIoRequest& request) override;

 private:
  class tLockedBoard;

  // Lock order: the board's lock (the record's), then mutex_, then the platform's
  // (addDevice, removeDevice and SetEvent are called with mutex_ held); the platform
  // never calls a device with its own lock held.

  DWORD answerVexil(tIoRequest& request);
  // The scripted fault this request meets: true when it is answered by it (with `answer`).
  bool meetFault(tIoRequest& request, DWORD& answer);
  void answerWithStatus(tIoRequest& request, int32_t status);
  // A scripted fault's change of the board's state, made under the board's lock and kept
  // as a request's change is; false when the lock or the change could not be had.
  bool changeStateForFault(void (*change)(tBoardState& state, uint32_t value), uint32_t value);
  uint64_t clock() const { return record_.clock(); }
  void tick() { record_.tick(); }  // without the lock: every request, on its arrival
  // With the lock held: the state's clock caught up with the requests counted since.
  void catchUpLocked() const;
  void publishIdentity();  // after the identity changed
  // With the lock held: the state as the record holds it (when another process changed
  // it since this one looked), and what changed here put in the record.
  void followRecordLocked() const;
  void publishLocked();
  // With the lock held, taken from a holder that died: what it left half done is mended.
  void mendLocked();
  bool writeStateIfChanged();  // with the lock held: board.txt
  // True when the shared record keeps a committed change (a writable board.shared);
  // otherwise a change is kept only once board.txt holds it.
  bool recordKeepsState() const noexcept;
  bool keepLocked();  // with the lock held: the change kept, where the board keeps it
  // With the lock held, after an operation: a change of the small state that cannot be
  // kept is taken back and the request fails with kDriverStatusStorageFault.
  int32_t keepOrTakeBack(int32_t status);
  DWORD hold(tIoRequest& request);
  DWORD release(tIoRequest& request);
  void startReconfiguration();
  void reconnect();

  const std::string path_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Catching the clock up changes the state, also for an accessor that only looks.
  mutable tBoardHardware hardware_;
  tHoldTable holds_;
  bool present_ = false;   // the interface is registered with the platform
  bool stopping_ = false;  // the board is being destroyed
  // The board's lock, clock and live small state; `seen_` is the record's sequence when
  // this process last took the state from it or put it there, `committed_` that state.
  // Beside the record what every request reads, and all that a request asking who the
  // board is reads: its faults and the identity (a call on board k asks boards 1 to
  // k - 1, so these are what stays in the caches for the others).
  mutable tSharedRecord record_;
  tFaultBook* faults_ = nullptr;
  // The identity as the lock-free requests answer it, kept in step with the state's.
  std::atomic<uint32_t> rin_{0};
  std::atomic<uint64_t> serialNumber_{0};
  mutable uint64_t seen_ = 0;
  mutable tBoardState committed_;
  std::chrono::milliseconds reconfigurationTime_ = kDefaultReconfigurationTime;
  // After a reconfiguration the reconnector registers the interface again at
  // reconnectAt_; it runs until the board is back (reconnecting_), and the next
  // reconfiguration starts another.
  bool reconnectDue_ = false;
  bool reconnecting_ = false;
  std::chrono::steady_clock::time_point reconnectAt_{};
  std::thread reconnector_;
  // The folder the board is kept in (not open: memory only), the small state as last
  // written there, why the last write failed, and why the last request was not kept.
  tStateFolder folder_;
  mutable tBoardState written_;
  std::string writeError_;
  std::string storageProblem_;
  bool unpluggedByFault_ = false;  // under mutex_
};

}  // namespace kqvexilbdu::emu
