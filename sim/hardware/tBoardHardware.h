// The simulated board itself, behind its driver: state, SDRAM, flash and byte streams,
// and one operation per driver request. Every operation returns the driver status of the
// request (base/driver/driverStatus.h); a refused operation changes nothing.
//
// Rules that every write or modify operation follows, in this order: a digest that is
// not the board's key digest is refused (kDriverStatusKeyRefused); in thermal shutdown,
// work that runs through the FPGA (BAR writes, SDRAM, byte streams) is refused
// (kDriverStatusThermalShutdown), while flash, the CPLD and reconfiguration, which sit on
// the board's configuration controller, keep working. Buffers are the caller's memory,
// given as addresses (sim/hardware/memoryTransfer.h). A memory kept in a file that cannot take a
// write (no space left, read-only) answers kDriverStatusStorageFault and keeps what it held.
//
// Not thread-safe: tSimulatedBoard serialises every call.
#pragma once

#include <cstdint>
#include <string>

#include "sim/hardware/tBoardState.h"
#include "sim/hardware/tByteStreams.h"
#include "sim/memory/tSparseMemory.h"

namespace kqvexilbdu::emu {

class tBoardHardware {
 public:
  tBoardHardware(const tBoardIdentity& identity, uint32_t keyDigest);

  tBoardState& state() noexcept { return state_; }
  const tBoardState& state() const noexcept { return state_; }
  tSparseMemory& sdram() noexcept { return sdram_; }
  const tSparseMemory& sdram() const noexcept { return sdram_; }
  tSparseMemory& flash() noexcept { return flash_; }
  const tSparseMemory& flash() const noexcept { return flash_; }
  tByteStreams& streams() noexcept { return streams_; }
  // Why the last request answered kDriverStatusStorageFault (its memory could not be
  // written: no space left, a read-only or protected file); empty before any.
  const std::string& storageProblem() const noexcept { return storageProblem_; }

  // A request has arrived: the clock advances and the thermal watch looks at it.
  void tick();
  // The clock is at `clock` (when that is ahead): requests that looked only at the board's
  // identity advanced it meanwhile, and the thermal watch looks at each of their ticks now,
  // as it would have then (the threshold only changes under a request that catches up).
  void catchUpTo(uint64_t clock);

  int32_t writeShutdownThreshold(uint32_t threshold, uint32_t digest);
  int32_t readBar32(uint32_t offset, uint32_t& value) const;
  int32_t writeBar32(uint32_t offset, uint32_t value, uint32_t digest);

  // Flash: `offset` is a byte offset inside bank `bank` (flashParam1, flashParam2).
  int32_t readFlash(uint32_t offset, uint32_t bank, uint64_t buffer, uint32_t length);
  // `verify`: compare after programming; `eraseFirst`: erase the sectors touched first.
  int32_t writeFlash(uint32_t offset, uint32_t bank, uint64_t buffer, uint32_t length, bool verify,
                     bool eraseFirst, uint32_t digest);
  // Erases every sector that [offset, offset + length) touches, or the whole bank.
  int32_t clearFlash(uint32_t offset, uint32_t bank, uint32_t length, bool wholeBank,
                     uint32_t digest);

  int32_t readSdram(uint32_t address, uint64_t buffer, uint32_t length);
  int32_t writeSdram(uint32_t address, uint64_t buffer, uint32_t length, uint32_t digest);

  int32_t readByteStream(const tStreamName& name, uint64_t buffer, uint32_t length,
                         uint32_t& bytesRead);
  int32_t writeByteStream(const tStreamName& name, uint64_t buffer, uint32_t length, bool discard,
                          uint32_t digest);

  int32_t flashCpld(uint64_t buffer, uint32_t length, uint32_t digest);
  // `verify`: check the image's header and checksum before it is written.
  int32_t writeFpgaImageToSdram(uint64_t buffer, uint32_t length, bool verify, uint32_t digest);
  // Load the image at byte `offset` of flash bank `bank`, or at SDRAM byte `address`.
  // On success the caller takes the board's interface away for a moment.
  int32_t reconfigureFromFlash(uint32_t offset, uint32_t bank, uint32_t digest);
  int32_t reconfigureFromSdram(uint32_t address, uint32_t digest);

 private:
  enum class eWork { kFpga, kConfiguration };
  int32_t admit(uint32_t digest, eWork work) const;
  int32_t admitFpgaWork() const;
  // The absolute flash offset of [offset, offset + length) in `bank`.
  static int32_t locateFlash(uint32_t offset, uint32_t bank, uint64_t length, uint64_t& absolute);
  // kDriverStatusStorageFault with the reason kept when `memory` cannot take the range.
  int32_t reserve(tSparseMemory& memory, uint64_t offset, uint64_t length);
  int32_t eraseSectors(uint64_t absolute, uint64_t length);
  void loadImage(uint32_t source, uint32_t version);

  tBoardState state_;
  tSparseMemory sdram_;
  tSparseMemory flash_;
  tByteStreams streams_;
  std::string storageProblem_;
};

}  // namespace kqvexilbdu::emu
