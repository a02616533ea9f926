#include "sim/hardware/sensorModel.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "base/driver/driverStatus.h"

namespace kqvexilbdu::emu {
namespace {

using namespace board;

// A nominal value, a step per clock tick and the period of its triangle wave: the
// reading climbs for half a period and falls for the other half.
struct tDrift {
  int64_t nominal;
  int64_t step;
  uint64_t period;
};

int64_t drifted(const tDrift& drift, uint64_t clock) {
  const uint64_t phase = clock % drift.period;
  const uint64_t half = drift.period / 2;
  const uint64_t rise = phase < half ? phase : drift.period - phase;
  return drift.nominal + drift.step * static_cast<int64_t>(rise);
}

constexpr std::array<tDrift, kFrequencyChannelCount> kFrequencies{{
    {250'000'000, 11, 40},  // system clock
    {100'000'000, 3, 26},   // PCIe reference
    {0, 0, 1},              // nothing connected
    {156'250'000, 7, 14},   // transceiver clock
}};
// Counter 3 with kSensorFaultClockOutOfRange: above the range the library accepts.
constexpr tDrift kRunawayClock{400'000'000, 17, 14};
constexpr std::array<tDrift, kTemperatureChannelCount> kTemperatures{{
    {55'000, 40, 128},  // FPGA die
    {42'500, 20, 96},   // board
    {31'250, 5, 200},   // inlet air
}};
constexpr std::array<tDrift, kPowerChannelCount> kPowers{{
    {24'000, 30, 64},  // board total
    {12'500, 25, 48},  // FPGA core
    {3'800, 4, 32},    // transceivers
}};
constexpr std::array<int32_t, kPowerChannelCount> kStandbyPowers{{2'100, 400, 150}};

int32_t warningIfShutDown(const tBoardState& state) {
  return state.thermalShutdown ? kDriverStatusTemperatureAboveThreshold : kDriverStatusSuccess;
}

}  // namespace

int32_t readFrequencyCounter(const tBoardState& state, uint32_t channel, uint32_t& hertz) {
  hertz = 0;
  if (channel >= kFrequencyChannelCount) return kDriverStatusNoSuchChannel;
  if (state.thermalShutdown) return warningIfShutDown(state);
  const bool lost = channel == 0 && (state.sensorFaults & kSensorFaultClockLost) != 0;
  const bool runaway = channel == 3 && (state.sensorFaults & kSensorFaultClockOutOfRange) != 0;
  const tDrift& drift = runaway ? kRunawayClock : kFrequencies[channel];
  if (!lost) hertz = static_cast<uint32_t>(drifted(drift, state.clock));
  return warningIfShutDown(state);
}

int32_t readTemperature(const tBoardState& state, uint32_t channel, int32_t& milliCelsius) {
  milliCelsius = 0;
  if (channel >= kTemperatureChannelCount) return kDriverStatusNoSuchChannel;
  milliCelsius = static_cast<int32_t>(drifted(kTemperatures[channel], state.clock));
  return warningIfShutDown(state);
}

int32_t readPower(const tBoardState& state, uint32_t channel, int32_t& milliWatts) {
  milliWatts = 0;
  if (channel >= kPowerChannelCount) return kDriverStatusNoSuchChannel;
  milliWatts = state.thermalShutdown ? kStandbyPowers[channel]
                                     : static_cast<int32_t>(drifted(kPowers[channel], state.clock));
  return warningIfShutDown(state);
}

int32_t hottestTemperature(const tBoardState& state) {
  int64_t hottest = INT64_MIN;
  for (const tDrift& drift : kTemperatures)
    hottest = std::max(hottest, drifted(drift, state.clock));
  return static_cast<int32_t>(hottest);
}

uint64_t temperatureCycle() {
  static constexpr uint64_t kCycle = [] {
    uint64_t cycle = 1;
    for (const tDrift& drift : kTemperatures) cycle = std::lcm(cycle, drift.period);
    return cycle;
  }();
  return kCycle;
}

void updateThermalShutdown(tBoardState& state) {
  const int64_t limit = int64_t{state.shutdownThreshold} * 1000;
  if (hottestTemperature(state) > limit) state.thermalShutdown = true;
}

}  // namespace kqvexilbdu::emu
