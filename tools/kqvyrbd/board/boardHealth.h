// What a board's registers say about its health: thermal shutdown, the shutdown threshold,
// the sensor faults, the image it runs and how often it was reconfigured. `info` shows it and
// `validate` judges it. The offsets are those of the simulated board's register map
// (sim/hardware/boardMap.h), the only map the tool knows.
#pragma once

#include <cstdint>
#include <string>

namespace kqvexilbdu::tool {

struct tRegisterReading {
  uint32_t value = 0;
  int32_t status = 0;  // the library's answer; the value means nothing when it is negative
};

struct tBoardHealth {
  tRegisterReading boardStatus;  // bit 0 thermal shutdown, bit 1 a user image
  tRegisterReading shutdownThreshold;
  tRegisterReading sensorFaults;
  tRegisterReading imageSource;
  tRegisterReading imageVersion;
  tRegisterReading reconfigurations;

  bool thermalShutdown() const noexcept;
  // The worst status of the reads.
  int32_t worstStatus() const noexcept;
};

// Where a temperature stands against the board's shutdown threshold. A board is near it
// when its hottest sensor reads less than kNearThresholdCelsius below it: a busy design or a
// warm room may then shut it down. `top`, `validate`, the exporter's page and its alerting
// rules (docs/prometheus/kqvyrbd-rules.yml, compared with this by a test) all use this one
// margin.
inline constexpr double kNearThresholdCelsius = 10.0;
enum class eThermalStanding { kCool, kNearThreshold, kAtOrAboveThreshold };
eThermalStanding thermalStanding(double hottest, double threshold) noexcept;

// How a board leaves thermal shutdown, for a message: it stays in it until an FPGA image is
// loaded, which helps only once it has cooled; boards in a state directory also by
// `sim reset`.
std::string thermalShutdownWayOut(uint32_t rin, bool simulated);

tRegisterReading readRegister(uint32_t rin, uint32_t offset);
tBoardHealth readBoardHealth(uint32_t rin);

// "none", or the faults that the bits name ("counter 3 out of range, counter 0 lost", with
// the hex value for bits the tool does not know).
std::string sensorFaultText(uint32_t faults);
// "factory", "flash", "SDRAM", or the number for a source the tool does not know.
std::string imageSourceText(uint32_t source);

}  // namespace kqvexilbdu::tool
