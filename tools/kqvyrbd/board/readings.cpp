#include "tools/kqvyrbd/board/readings.h"

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/optionValues.h"
#include "tools/kqvyrbd/cli/suggestions.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tColumn kReadingColumns[] = {
    {"rin", "rin", 4},          {"sensor", "sensor", 11}, {"channel", "channel", 7},
    {"reading", "reading", 14}, {"unit", "unit", 4},      {"detected", "detected", 8},
    {"status", "status", 0},
};

eSensor sensorFromName(std::string_view name) {
  if (name == "temperature" || name == "temp") return eSensor::kTemperature;
  if (name == "power") return eSensor::kPower;
  if (name == "frequency" || name == "freq") return eSensor::kFrequency;
  throw tUsageError("unknown sensor '" + std::string(name) + "' for --sensor: choose " +
                    choiceText(kSensorChoices) + didYouMean(name, kSensorChoices));
}

}  // namespace

uint32_t channelCount(eSensor sensor) {
  switch (sensor) {
    case eSensor::kTemperature:
      return emu::board::kTemperatureChannelCount;
    case eSensor::kPower:
      return emu::board::kPowerChannelCount;
    case eSensor::kFrequency:
      break;
  }
  return emu::board::kFrequencyChannelCount;
}

const char* sensorName(eSensor sensor) {
  switch (sensor) {
    case eSensor::kTemperature:
      return "temperature";
    case eSensor::kPower:
      return "power";
    case eSensor::kFrequency:
      break;
  }
  return "frequency";
}

const char* sensorUnit(eSensor sensor) {
  switch (sensor) {
    case eSensor::kTemperature:
      return "°C";
    case eSensor::kPower:
      return "W";
    case eSensor::kFrequency:
      break;
  }
  return "Hz";
}

std::vector<tChannel> allChannels() {
  std::vector<tChannel> channels;
  for (const eSensor sensor : {eSensor::kTemperature, eSensor::kPower, eSensor::kFrequency}) {
    for (uint32_t channel = 0; channel < channelCount(sensor); ++channel) {
      channels.push_back({sensor, channel});
    }
  }
  return channels;
}

std::vector<tChannel> pickChannels(const tArguments& arguments) {
  if (!arguments.has(opt::kSensor) && !arguments.has(opt::kChannel)) return allChannels();
  std::vector<eSensor> sensors = {eSensor::kTemperature, eSensor::kPower, eSensor::kFrequency};
  if (const auto name = arguments.text(opt::kSensor)) sensors = {sensorFromName(*name)};
  const bool oneChannel = arguments.has(opt::kChannel);
  const uint32_t wanted = oneChannel ? arguments.number32(opt::kChannel) : 0;

  std::vector<tChannel> channels;
  for (const eSensor sensor : sensors) {
    if (oneChannel) {
      channels.push_back({sensor, wanted});
      continue;
    }
    for (uint32_t channel = 0; channel < channelCount(sensor); ++channel) {
      channels.push_back({sensor, channel});
    }
  }
  return channels;
}

tReading takeReading(uint32_t rin, tChannel source) {
  tReading reading;
  reading.rin = rin;
  reading.source = source;
  switch (source.sensor) {
    case eSensor::kTemperature:
      reading.status = kqVyrBD_readTemperature(rin, source.channel, &reading.value);
      break;
    case eSensor::kPower:
      reading.status = kqVyrBD_readPower(rin, source.channel, &reading.value);
      break;
    case eSensor::kFrequency: {
      uint32_t frequency = 0;
      uint8_t detected = 0;
      reading.status = kqVyrBD_readFpgaFrequencyCounter(rin, source.channel, &frequency, &detected);
      reading.value = frequency;
      reading.detected = detected != 0;
      break;
    }
  }
  return reading;
}

std::vector<uint32_t> pickBoards(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  if (!arguments.has(opt::kRin) && !arguments.has(opt::kSerial)) {
    std::vector<uint32_t> rins;
    for (const auto& board : listBoards(context.simulatedBoards())) {
      if (board.status >= 0) rins.push_back(board.rin);
    }
    return rins;
  }
  // The board's RIN is in every row; it is reported on its own only when it is not there.
  const auto rin = context.selectBoard(true);
  if (!rin) return {};
  const int32_t status = takeReading(*rin, {eSensor::kTemperature, 0}).status;
  if (status == KQVYRBD_STATUS_BOARD_NOT_FOUND) {
    context.report().field("rin", tValue::count(*rin));
    context.reportStatus(status);
    return {};
  }
  return {*rin};
}

bool readingGiven(const tReading& reading) {
  return reading.status >= 0 || reading.status == KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE;
}

tValue readingValue(const tReading& reading) {
  if (!readingGiven(reading)) return tValue::none();
  if (reading.source.sensor == eSensor::kFrequency) {
    return tValue::count(static_cast<uint64_t>(reading.value));
  }
  return tValue::real(reading.value, 3);
}

std::vector<tColumn> readingColumns(std::span<const tColumn> leading) {
  std::vector<tColumn> columns(leading.begin(), leading.end());
  columns.insert(columns.end(), std::begin(kReadingColumns), std::end(kReadingColumns));
  return columns;
}

std::vector<tValue> readingCells(const tReading& reading, std::span<const tValue> leading) {
  std::vector<tValue> cells(leading.begin(), leading.end());
  const bool frequency = reading.source.sensor == eSensor::kFrequency;
  cells.push_back(tValue::count(reading.rin));
  cells.push_back(tValue::text(sensorName(reading.source.sensor)));
  cells.push_back(tValue::count(reading.source.channel));
  cells.push_back(readingValue(reading));
  cells.push_back(tValue::text(sensorUnit(reading.source.sensor)));
  if (!frequency) {
    cells.push_back(tValue::absent());
  } else {
    cells.push_back(readingGiven(reading) ? tValue::flag(reading.detected) : tValue::none());
  }
  cells.push_back(tValue::status(reading.status));
  return cells;
}

}  // namespace kqvexilbdu::tool
