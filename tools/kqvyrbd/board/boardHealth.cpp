#include "tools/kqvyrbd/board/boardHealth.h"

#include <cstdio>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {

namespace board = emu::board;

bool tBoardHealth::thermalShutdown() const noexcept {
  return boardStatus.status >= 0 && (boardStatus.value & board::kStatusThermalShutdown) != 0;
}

int32_t tBoardHealth::worstStatus() const noexcept {
  int32_t worst = 0;
  for (const tRegisterReading* reading : {&boardStatus, &shutdownThreshold, &sensorFaults,
                                          &imageSource, &imageVersion, &reconfigurations}) {
    worst = mergeStatus(worst, reading->status);
  }
  return worst;
}

tRegisterReading readRegister(uint32_t rin, uint32_t offset) {
  tRegisterReading reading;
  reading.status = kqVyrBD_readBar32(rin, offset, &reading.value);
  return reading;
}

tBoardHealth readBoardHealth(uint32_t rin) {
  tBoardHealth health;
  health.boardStatus = readRegister(rin, board::kRegBoardStatus);
  health.shutdownThreshold = readRegister(rin, board::kRegShutdownThreshold);
  health.sensorFaults = readRegister(rin, board::kRegSensorFaults);
  health.imageSource = readRegister(rin, board::kRegImageSource);
  health.imageVersion = readRegister(rin, board::kRegImageVersion);
  health.reconfigurations = readRegister(rin, board::kRegReconfigurationCount);
  return health;
}

eThermalStanding thermalStanding(double hottest, double threshold) noexcept {
  if (hottest >= threshold) return eThermalStanding::kAtOrAboveThreshold;
  if (threshold - hottest < kNearThresholdCelsius) return eThermalStanding::kNearThreshold;
  return eThermalStanding::kCool;
}

std::string sensorFaultText(uint32_t faults) {
  if (faults == 0) return "none";
  std::string text;
  auto add = [&text](const char* fault) {
    if (!text.empty()) text += ", ";
    text += fault;
  };
  if ((faults & board::kSensorFaultClockOutOfRange) != 0) add("counter 3 out of range");
  if ((faults & board::kSensorFaultClockLost) != 0) add("counter 0 lost");
  if (const uint32_t unknown = faults & ~board::kSensorFaultMask; unknown != 0) {
    char bits[32];
    std::snprintf(bits, sizeof bits, "unknown bits 0x%08X", unknown);
    add(bits);
  }
  return text;
}

std::string imageSourceText(uint32_t source) {
  switch (source) {
    case board::kImageSourceFactory:
      return "factory";
    case board::kImageSourceFlash:
      return "flash";
    case board::kImageSourceSdram:
      return "SDRAM";
    default:
      return "source " + std::to_string(source);
  }
}

std::string thermalShutdownWayOut(uint32_t rin, bool simulated) {
  const std::string board = std::to_string(rin);
  std::string text =
      "to leave thermal shutdown, let the board cool below its threshold ('kqvyrbd temp --rin " +
      board + "'), then load an image ('kqvyrbd reconfigure flash --rin " + board +
      " --bank B --offset O' with its key)";
  if (simulated) text += "; simulated boards in a state directory: or 'kqvyrbd sim reset'";
  return text;
}

}  // namespace kqvexilbdu::tool
