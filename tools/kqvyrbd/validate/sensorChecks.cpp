// Every temperature, power and frequency channel reads, within its valid range, and the
// frequency counters that the board's design connects are detected.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/readings.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

// What a reading may be on a working board. Outside it the sensor, not the board, is the
// likelier fault, but either way the reading cannot be trusted.
struct tValidRange {
  double low, high;
};
constexpr tValidRange kTemperatureRange{-40.0, 125.0};  // °C, the parts' operating range
constexpr tValidRange kPowerRange{0.0, 300.0};          // W, what a PCIe card may draw
// The library's own range of a frequency counter (a reading outside it is -410011).
constexpr tValidRange kFrequencyRange{2000.0, 333330000.0};

// The counters that the board's design drives: channel 2 has nothing connected.
constexpr bool counterConnected(uint32_t channel) { return channel != 2; }

std::string readingText(const tReading& reading) {
  char text[48];
  if (reading.source.sensor == eSensor::kFrequency) {
    std::snprintf(text, sizeof text, "%.0f", reading.value);
  } else {
    std::snprintf(text, sizeof text, "%.3f", reading.value);
  }
  return text;
}

class tSensorJudgement {
 public:
  explicit tSensorJudgement(eSensor sensor) : sensor_(sensor) {}

  void add(const tReading& reading) {
    const uint32_t channel = reading.source.channel;
    // An out-of-range counter comes with its reading, which tells how far off it is.
    const bool hasValue =
        reading.status >= 0 || reading.status == KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE;
    values_ += std::string(values_.empty() ? "" : ", ") +
               (hasValue ? readingText(reading) : std::string("\u2014"));
    if (hasValue && (sensor_ != eSensor::kFrequency || counterConnected(channel))) {
      figures_.lowest = std::min(figures_.lowest.value_or(reading.value), reading.value);
      figures_.highest = std::max(figures_.highest.value_or(reading.value), reading.value);
    }
    if (reading.status < 0) return problem(eVerdict::kFail, channel, statusWords(reading.status));
    if (reading.status > 0) problem(eVerdict::kWarn, channel, statusWords(reading.status));
    if (sensor_ == eSensor::kFrequency) return judgeCounter(reading);
    const tValidRange range = sensor_ == eSensor::kTemperature ? kTemperatureRange : kPowerRange;
    if (reading.value < range.low || reading.value > range.high) {
      problem(eVerdict::kFail, channel,
              readingText(reading) + " " + sensorUnit(sensor_) + " is outside " + rangeText(range));
    }
  }

  tCheckResult result() const {
    std::string measured = values_ + " " + sensorUnit(sensor_);
    if (sensor_ == eSensor::kFrequency) measured += " (channel 2 not connected)";
    if (!problems_.empty()) measured = problemText() + "; read " + measured;
    tCheckFigures figures = figures_;
    figures.unit = sensorUnit(sensor_);
    return {verdict_, measured, {}, figures};
  }

 private:
  void judgeCounter(const tReading& reading) {
    const uint32_t channel = reading.source.channel;
    if (!counterConnected(channel)) return;
    if (!reading.detected) return problem(eVerdict::kFail, channel, "not detected");
    if (reading.value < kFrequencyRange.low || reading.value > kFrequencyRange.high) {
      problem(eVerdict::kFail, channel,
              readingText(reading) + " Hz is outside " + rangeText(kFrequencyRange));
    }
  }

  std::string rangeText(const tValidRange& range) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f to %.0f %s", range.low, range.high, sensorUnit(sensor_));
    return text;
  }

  // Channels with the same problem share one mention of it.
  void problem(eVerdict verdict, uint32_t channel, const std::string& what) {
    verdict_ = worseVerdict(verdict_, verdict);
    for (auto& [text, channels] : problems_) {
      if (text != what) continue;
      channels += ", " + std::to_string(channel);
      return;
    }
    problems_.emplace_back(what, std::to_string(channel));
  }

  std::string problemText() const {
    std::string text;
    for (const auto& [what, channels] : problems_) {
      const bool several = channels.find(',') != std::string::npos;
      text += std::string(text.empty() ? "" : "; ") + (several ? "channels " : "channel ") +
              channels + ": " + what;
    }
    return text;
  }

  eSensor sensor_;
  eVerdict verdict_ = eVerdict::kPass;
  std::string values_;
  tCheckFigures figures_;
  std::vector<std::pair<std::string, std::string>> problems_;  // what, and its channels
};

tCheckResult checkSensor(const tBoardUnderTest& unit, eSensor sensor) {
  tSensorJudgement judgement(sensor);
  for (uint32_t channel = 0; channel < channelCount(sensor); ++channel) {
    judgement.add(takeReading(unit.rin, {sensor, channel}));
  }
  return judgement.result();
}

}  // namespace

tCheckResult checkTemperature(tBoardUnderTest& unit) {
  return checkSensor(unit, eSensor::kTemperature);
}
tCheckResult checkPower(tBoardUnderTest& unit) { return checkSensor(unit, eSensor::kPower); }
tCheckResult checkFrequency(tBoardUnderTest& unit) {
  return checkSensor(unit, eSensor::kFrequency);
}

}  // namespace kqvexilbdu::tool
