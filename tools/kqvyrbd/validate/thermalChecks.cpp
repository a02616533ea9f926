// The board is not in thermal shutdown, its hottest temperature is below the shutdown
// threshold with a margin, and it reports no sensor fault.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/board/readings.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

std::optional<tCheckResult> failedRead(const char* what, const tRegisterReading& reading) {
  if (reading.status >= 0) return std::nullopt;
  return failed(std::string(what) + ": " + statusWords(reading.status));
}

// The hottest of the temperatures that read, or nothing when none did.
std::optional<double> hottestTemperature(uint32_t rin) {
  std::optional<double> hottest;
  for (uint32_t channel = 0; channel < channelCount(eSensor::kTemperature); ++channel) {
    const tReading reading = takeReading(rin, {eSensor::kTemperature, channel});
    if (reading.status < 0) continue;
    hottest = std::max(hottest.value_or(reading.value), reading.value);
  }
  return hottest;
}

std::string degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f °C", value);
  return text;
}

}  // namespace

tCheckResult checkThermal(tBoardUnderTest& unit) {
  if (!unit.simulated) return skippedOnRealBoard();
  const tRegisterReading status = readRegister(unit.rin, emu::board::kRegBoardStatus);
  const tRegisterReading threshold = readRegister(unit.rin, emu::board::kRegShutdownThreshold);
  if (auto failure = failedRead("the status register", status)) return *failure;
  if (auto failure = failedRead("the shutdown threshold", threshold)) return *failure;
  const std::string shutdownAt = "shutdown threshold " + std::to_string(threshold.value) + " °C";
  if ((status.value & emu::board::kStatusThermalShutdown) != 0) {
    return failed("in thermal shutdown (" + shutdownAt +
                  "): its clocks are stopped and FPGA work is refused; " +
                  thermalShutdownWayOut(unit.rin, unit.simulated));
  }
  const std::optional<double> hottest = hottestTemperature(unit.rin);
  if (!hottest) return failed("no temperature could be read; " + shutdownAt);
  const double margin = threshold.value - *hottest;
  const std::string measured =
      "hottest " + degrees(*hottest) + ", " + shutdownAt + ": " + degrees(margin) + " below it";
  tCheckResult result = passed(measured);
  switch (thermalStanding(*hottest, threshold.value)) {
    case eThermalStanding::kAtOrAboveThreshold:
      result = failed("above the threshold: " + measured);
      break;
    case eThermalStanding::kNearThreshold:
      result = warned("less than " + degrees(kNearThresholdCelsius) + " to spare: " + measured);
      break;
    case eThermalStanding::kCool:
      break;
  }
  result.figures.highest = *hottest;
  result.figures.thresholdMargin = margin;
  result.figures.unit = "°C";
  return result;
}

tCheckResult checkSensorFaults(tBoardUnderTest& unit) {
  if (!unit.simulated) return skippedOnRealBoard();
  const tRegisterReading faults = readRegister(unit.rin, emu::board::kRegSensorFaults);
  if (auto failure = failedRead("the sensor-fault register", faults)) return *failure;
  if (faults.value != 0) {
    return failed("sensor faults " + hexWord(faults.value) + ": " + sensorFaultText(faults.value));
  }
  return passed("none reported");
}

}  // namespace kqvexilbdu::tool
