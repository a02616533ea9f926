// The sensors of the simulated board: frequency counters, temperatures and power.
//
// Readings are functions of the board's clock (the number of requests it has answered),
// never of wall time, so a program that sends the same requests sees the same values.
// Each reading drifts around its nominal value in a triangle wave over the clock.
//
// Frequency counters (Hz): 0 the 250 MHz system clock, 1 the 100 MHz PCIe reference,
// 2 an input with nothing connected (reads 0: not detected), 3 a 156.25 MHz transceiver
// clock. Faults come only when the sensor-fault register asks for them: counter 3 at
// 400 MHz (above the range the library accepts), counter 0 lost (reads 0). Temperatures
// (thousandths of a degree Celsius): 0 FPGA die, 1 board, 2 inlet air. Power (thousandths of a
// watt): 0 board total, 1 FPGA core, 2 transceivers.
//
// Thermal shutdown: before each request the board compares its hottest temperature with
// the shutdown threshold (whole degrees). Above it, the board enters shutdown and stays
// there until a reconfiguration: its clocks stop (counters read 0), power falls to
// standby, readings come with kDriverStatusTemperatureAboveThreshold, and work requests
// are refused with kDriverStatusThermalShutdown.
#pragma once

#include <cstdint>

#include "sim/hardware/tBoardState.h"

namespace kqvexilbdu::emu {

// Each returns a driver status; an unknown channel gives kDriverStatusNoSuchChannel
// with a reading of 0.
int32_t readFrequencyCounter(const tBoardState& state, uint32_t channel, uint32_t& hertz);
int32_t readTemperature(const tBoardState& state, uint32_t channel, int32_t& milliCelsius);
int32_t readPower(const tBoardState& state, uint32_t channel, int32_t& milliWatts);

// The temperature the shutdown threshold is compared with, at the state's clock.
int32_t hottestTemperature(const tBoardState& state);
// The clock ticks after which every temperature repeats.
uint64_t temperatureCycle();
// Enters thermal shutdown when the hottest temperature is above the threshold.
void updateThermalShutdown(tBoardState& state);

}  // namespace kqvexilbdu::emu
