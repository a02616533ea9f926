#include "sim/hardware/tBoardHardware.h"

#include <algorithm>
#include <span>

#include "base/driver/driverStatus.h"
#include "sim/hardware/imageFormat.h"
#include "sim/hardware/memoryTransfer.h"
#include "sim/hardware/registerFile.h"
#include "sim/hardware/sensorModel.h"

namespace kqvexilbdu::emu {

using namespace board;

static_assert(kFlashSectorSize == tSparseMemory::kPageSize,
              "a flash sector is one page of the sparse store, so an erase releases pages");

tBoardHardware::tBoardHardware(const tBoardIdentity& identity, uint32_t keyDigest)
    : sdram_(kSdramSize, 0x00), flash_(kFlashSize, 0xFF) {
  state_.identity = identity;
  state_.keyDigest = keyDigest;
}

void tBoardHardware::tick() {
  ++state_.clock;
  updateThermalShutdown(state_);
}

void tBoardHardware::catchUpTo(uint64_t clock) {
  // The temperatures repeat, so the last cycle of ticks shows every one of them.
  if (clock <= state_.clock) return;
  if (clock - state_.clock > temperatureCycle()) state_.clock = clock - temperatureCycle();
  while (state_.clock < clock) tick();
}

int32_t tBoardHardware::admit(uint32_t digest, eWork work) const {
  if (digest != state_.keyDigest) return kDriverStatusKeyRefused;
  return work == eWork::kFpga ? admitFpgaWork() : kDriverStatusSuccess;
}

int32_t tBoardHardware::admitFpgaWork() const {
  return state_.thermalShutdown ? kDriverStatusThermalShutdown : kDriverStatusSuccess;
}

int32_t tBoardHardware::writeShutdownThreshold(uint32_t threshold, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  if (threshold > kMaxShutdownThreshold) return kDriverStatusThresholdOutOfRange;
  state_.shutdownThreshold = threshold;
  return kDriverStatusSuccess;
}

int32_t tBoardHardware::readBar32(uint32_t offset, uint32_t& value) const {
  return readBarRegister(state_, offset, value);
}

int32_t tBoardHardware::writeBar32(uint32_t offset, uint32_t value, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kFpga)) return status;
  return writeBarRegister(state_, offset, value);
}

int32_t tBoardHardware::locateFlash(uint32_t offset, uint32_t bank, uint64_t length,
                                    uint64_t& absolute) {
  absolute = 0;
  if (bank >= kFlashBankCount || offset > kFlashBankSize || length > kFlashBankSize - offset) {
    return kDriverStatusAddressOutOfRange;
  }
  absolute = uint64_t{bank} * kFlashBankSize + offset;
  return kDriverStatusSuccess;
}

int32_t tBoardHardware::reserve(tSparseMemory& memory, uint64_t offset, uint64_t length) {
  return memory.reserve(offset, length, storageProblem_) ? kDriverStatusSuccess
                                                         : kDriverStatusStorageFault;
}

int32_t tBoardHardware::eraseSectors(uint64_t absolute, uint64_t length) {
  if (length == 0) return kDriverStatusSuccess;
  if (!flash_.canChange(storageProblem_)) return kDriverStatusStorageFault;
  const uint64_t first = absolute / kFlashSectorSize;
  const uint64_t last = (absolute + length - 1) / kFlashSectorSize;
  flash_.releasePages(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
  return kDriverStatusSuccess;
}

int32_t tBoardHardware::readFlash(uint32_t offset, uint32_t bank, uint64_t buffer,
                                  uint32_t length) {
  uint64_t absolute = 0;
  if (const int32_t status = locateFlash(offset, bank, length, absolute)) return status;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  return copyMemoryToCaller(flash_, absolute, buffer, length);
}

int32_t tBoardHardware::writeFlash(uint32_t offset, uint32_t bank, uint64_t buffer, uint32_t length,
                                   bool verify, bool eraseFirst, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  uint64_t absolute = 0;
  if (const int32_t status = locateFlash(offset, bank, length, absolute)) return status;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  if (!eraseFirst || length == 0) {
    if (const int32_t status = reserve(flash_, absolute, length)) return status;
    return programCallerToFlash(flash_, absolute, buffer, length, verify);
  }
  // The sectors keep their storage through the erase (they are filled blank, not given
  // back), so that a write that cannot get storage fails before anything is erased.
  const uint64_t first = absolute / kFlashSectorSize * kFlashSectorSize;
  const uint64_t end =
      (absolute + length + kFlashSectorSize - 1) / kFlashSectorSize * kFlashSectorSize;
  if (const int32_t status = reserve(flash_, first, end - first)) return status;
  flash_.visitForWriting(first, end - first, [](uint64_t, std::span<uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0xFF});
    return true;
  });
  const int32_t status = programCallerToFlash(flash_, absolute, buffer, length, verify);
  for (uint64_t page = first / kFlashSectorSize; page < end / kFlashSectorSize; ++page) {
    flash_.releaseIfBlank(static_cast<size_t>(page));
  }
  return status;
}

int32_t tBoardHardware::clearFlash(uint32_t offset, uint32_t bank, uint32_t length, bool wholeBank,
                                   uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  if (wholeBank) {
    offset = 0;
    length = 0;
  }
  uint64_t absolute = 0;
  if (const int32_t status = locateFlash(offset, bank, length, absolute)) return status;
  return eraseSectors(absolute, wholeBank ? kFlashBankSize : length);
}

int32_t tBoardHardware::readSdram(uint32_t address, uint64_t buffer, uint32_t length) {
  if (const int32_t status = admitFpgaWork()) return status;
  if (!sdram_.contains(address, length)) return kDriverStatusAddressOutOfRange;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  return copyMemoryToCaller(sdram_, address, buffer, length);
}

int32_t tBoardHardware::writeSdram(uint32_t address, uint64_t buffer, uint32_t length,
                                   uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kFpga)) return status;
  if (!sdram_.contains(address, length)) return kDriverStatusAddressOutOfRange;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  if (const int32_t status = reserve(sdram_, address, length)) return status;
  return copyCallerToMemory(sdram_, address, buffer, length);
}

int32_t tBoardHardware::readByteStream(const tStreamName& name, uint64_t buffer, uint32_t length,
                                       uint32_t& bytesRead) {
  bytesRead = 0;
  if (const int32_t status = admitFpgaWork()) return status;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  return streams_.read(name, buffer, length, bytesRead);
}

int32_t tBoardHardware::writeByteStream(const tStreamName& name, uint64_t buffer, uint32_t length,
                                        bool discard, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kFpga)) return status;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  return streams_.write(name, buffer, length, discard);
}

int32_t tBoardHardware::flashCpld(uint64_t buffer, uint32_t length, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  tImageHeader header{};
  if (const int32_t status = checkCallerCpldData(buffer, length, header)) return status;
  state_.cpldVersion = header.version;
  return kDriverStatusSuccess;
}

int32_t tBoardHardware::writeFpgaImageToSdram(uint64_t buffer, uint32_t length, bool verify,
                                              uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kFpga)) return status;
  if (length > kFpgaImageRegionSize) return kDriverStatusAddressOutOfRange;
  if (const int32_t status = checkCallerBuffer(buffer, length)) return status;
  tImageHeader header{};
  if (verify) {
    if (const int32_t status = checkCallerFpgaImage(buffer, length, header)) return status;
  }
  if (const int32_t status = reserve(sdram_, kFpgaImageAddress, length)) return status;
  return copyCallerToMemory(sdram_, kFpgaImageAddress, buffer, length);
}

int32_t tBoardHardware::reconfigureFromFlash(uint32_t offset, uint32_t bank, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  uint64_t absolute = 0;
  if (const int32_t status = locateFlash(offset, bank, 0, absolute)) return status;
  const uint64_t available = (uint64_t{bank} + 1) * kFlashBankSize - absolute;
  tImageHeader header{};
  if (const int32_t status = checkStoredFpgaImage(flash_, absolute, available, header)) {
    return status;
  }
  loadImage(kImageSourceFlash, header.version);
  return kDriverStatusSuccess;
}

int32_t tBoardHardware::reconfigureFromSdram(uint32_t address, uint32_t digest) {
  if (const int32_t status = admit(digest, eWork::kConfiguration)) return status;
  if (address >= sdram_.size()) return kDriverStatusAddressOutOfRange;
  tImageHeader header{};
  if (const int32_t status =
          checkStoredFpgaImage(sdram_, address, sdram_.size() - address, header)) {
    return status;
  }
  loadImage(kImageSourceSdram, header.version);
  return kDriverStatusSuccess;
}

// A new FPGA image starts from reset: scratch registers and byte streams are cleared and
// a thermal shutdown ends. SDRAM and flash keep their contents.
void tBoardHardware::loadImage(uint32_t source, uint32_t version) {
  state_.imageSource = source;
  state_.imageVersion = version;
  ++state_.reconfigurationCount;
  state_.thermalShutdown = false;
  state_.scratch.fill(0);
  streams_.clear();
}

}  // namespace kqvexilbdu::emu
