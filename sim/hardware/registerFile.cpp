#include "sim/hardware/registerFile.h"

#include "base/driver/driverStatus.h"

namespace kqvexilbdu::emu {
namespace {

using namespace board;

int32_t checkOffset(uint32_t offset) {
  if (offset >= kBarSize) return kDriverStatusAddressOutOfRange;
  if (offset % 4 != 0) return kDriverStatusMisaligned;
  return kDriverStatusSuccess;
}

bool isScratch(uint32_t offset) { return offset >= kRegScratchFirst && offset <= kRegScratchLast; }

uint32_t boardStatusBits(const tBoardState& state) {
  uint32_t bits = 0;
  if (state.thermalShutdown) bits |= kStatusThermalShutdown;
  if (state.imageSource != kImageSourceFactory) bits |= kStatusUserImage;
  return bits;
}

uint32_t registerValue(const tBoardState& state, uint32_t offset) {
  switch (offset) {
    case kRegBoardId:
      return kBoardIdValue;
    case kRegFirmwareVersion:
      return kFirmwareVersionValue;
    case kRegRin:
      return state.identity.rin;
    case kRegSerialLow:
      return static_cast<uint32_t>(state.identity.serialNumber);
    case kRegSerialHigh:
      return static_cast<uint32_t>(state.identity.serialNumber >> 32);
    case kRegBoardStatus:
      return boardStatusBits(state);
    case kRegShutdownThreshold:
      return state.shutdownThreshold;
    case kRegCpldVersion:
      return state.cpldVersion;
    case kRegImageSource:
      return state.imageSource;
    case kRegImageVersion:
      return state.imageVersion;
    case kRegReconfigurationCount:
      return state.reconfigurationCount;
    case kRegRequestCount:
      return static_cast<uint32_t>(state.clock);
    case kRegSensorFaults:
      return state.sensorFaults;
    default:
      return isScratch(offset) ? state.scratch[(offset - kRegScratchFirst) / 4] : 0;
  }
}

}  // namespace

int32_t readBarRegister(const tBoardState& state, uint32_t offset, uint32_t& value) {
  value = 0;
  const int32_t status = checkOffset(offset);
  if (status == kDriverStatusSuccess) value = registerValue(state, offset);
  return status;
}

int32_t writeBarRegister(tBoardState& state, uint32_t offset, uint32_t value) {
  const int32_t status = checkOffset(offset);
  if (status != kDriverStatusSuccess) return status;
  if (offset == kRegSensorFaults) {
    state.sensorFaults = value & kSensorFaultMask;
    return kDriverStatusSuccess;
  }
  if (!isScratch(offset)) return kDriverStatusReadOnlyRegister;
  state.scratch[(offset - kRegScratchFirst) / 4] = value;
  return kDriverStatusSuccess;
}

}  // namespace kqvexilbdu::emu
