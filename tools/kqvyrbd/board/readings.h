// Sensor readings through the library: one reading of one channel of one board, and the
// table row that shows it. `sensors` and `monitor` read the channels of every sensor that
// the simulated board has, or those that --sensor and --channel pick.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/output/report.h"

namespace kqvexilbdu::tool {

class tCommandContext;

enum class eSensor { kTemperature, kPower, kFrequency };

struct tChannel {
  eSensor sensor;
  uint32_t channel;
};

struct tReading {
  uint32_t rin = 0;
  tChannel source{};
  double value = 0.0;     // °C, W or Hz
  bool detected = false;  // frequency counters only
  int32_t status = 0;
};

const char* sensorName(eSensor sensor);
const char* sensorUnit(eSensor sensor);
// The channels 0 to count - 1 that the board has for `sensor`.
uint32_t channelCount(eSensor sensor);

// The channels --sensor (temperature, power, frequency; temp and freq for short) and
// --channel pick: every channel of the board by default. Throws tUsageError for an unknown
// sensor name.
std::vector<tChannel> pickChannels(const tArguments& arguments);
// Every channel of every sensor, temperatures first, then power, then frequency.
std::vector<tChannel> allChannels();

tReading takeReading(uint32_t rin, tChannel source);

// The boards whose readings `sensors` and `monitor` take: the one --rin names, or every
// board. A board that --rin names and the library does not find is reported as one status
// and gives no boards.
std::vector<uint32_t> pickBoards(tCommandContext& context);

// True when the call gave a reading: it succeeded, answered a warning, or failed only the
// library's range check of a frequency (the driver's reading comes with -410011).
bool readingGiven(const tReading& reading);

// The reading's value (its unit is sensorUnit's); no value when the call gave none, so that a
// failed reading is never shown as a measurement.
tValue readingValue(const tReading& reading);

// The columns of a reading's row, and the row, with `leading` cells (sample, time) before.
std::vector<tColumn> readingColumns(std::span<const tColumn> leading);
std::vector<tValue> readingCells(const tReading& reading, std::span<const tValue> leading);

}  // namespace kqvexilbdu::tool
