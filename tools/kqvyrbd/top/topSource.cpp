#include "tools/kqvyrbd/top/topSource.h"

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/top/topScreen.h"

namespace kqvexilbdu::tool {
namespace {

using watch::eQuantity;
using watch::tBoardSnapshot;
using watch::tSample;
using watch::tSeriesSnapshot;

constexpr std::chrono::minutes kHistorySpan{10};

std::optional<double> latestValue(const tBoardSnapshot& board, eQuantity quantity,
                                  uint32_t channel = 0) {
  const tSeriesSnapshot* series = board.find(quantity, channel);
  const tSample* latest = series != nullptr ? series->latest() : nullptr;
  if (latest == nullptr || !latest->hasValue()) return std::nullopt;
  return latest->value;
}

std::optional<uint32_t> latestWhole(const tBoardSnapshot& board, eQuantity quantity) {
  const auto value = latestValue(board, quantity);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<eSensor> sensorOf(eQuantity quantity) {
  switch (quantity) {
    case eQuantity::kTemperature:
      return eSensor::kTemperature;
    case eQuantity::kPower:
      return eSensor::kPower;
    case eQuantity::kFrequency:
      return eSensor::kFrequency;
    default:
      return std::nullopt;
  }
}

tTopSeries seriesOf(const tBoardSnapshot& board, const tSeriesSnapshot& sampled, eSensor sensor) {
  tTopSeries series;
  series.source = {sensor, sampled.channel};
  series.label =
      std::string(watch::quantityName(sampled.quantity)) + " " + std::to_string(sampled.channel);
  series.history.reserve(sampled.history.size());
  for (const tSample& sample : sampled.history) {
    const bool outOfRange = sample.status == KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE;
    series.history.push_back(
        {sample.hasValue() ? std::optional<double>(sample.value) : std::nullopt, sample.status,
         outOfRange ? std::optional<double>(sample.value) : std::nullopt});
  }
  series.minimum = sampled.minimum();
  series.maximum = sampled.maximum();
  if (sensor == eSensor::kFrequency) {
    series.detected =
        latestValue(board, eQuantity::kClockDetected, sampled.channel).value_or(1.0) != 0.0;
  }
  return series;
}

// A board that does not answer: the newest failed call says why, the newest sample with a
// value when it was last seen.
void noteAbsence(const tBoardSnapshot& sampled, tTopBoard& board) {
  int64_t failedAt = 0;
  int64_t seenAt = 0;
  for (const tSeriesSnapshot& series : sampled.series) {
    for (const tSample& sample : series.history) {
      if (sample.hasValue()) {
        seenAt = std::max(seenAt, sample.unixMs);
      } else if (sample.unixMs >= failedAt) {
        failedAt = sample.unixMs;
        board.goneStatus = sample.status;
      }
    }
  }
  if (seenAt != 0) {
    board.lastSeen = timeOfDay(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(seenAt))));
  }
}

class tSamplerSource final : public iTopSource {
 public:
  tSamplerSource(watch::tSamplerOptions options, watch::tBoardSource boards)
      : sampler_(std::move(options), std::move(boards)) {}

  tTopSnapshot snapshot(std::chrono::milliseconds interval) override {
    if (sampler_.interval() != interval) sampler_.setInterval(interval);
    sampler_.refresh();
    return topSnapshotOf(sampler_.snapshot(watch::eHistory::kWhole));
  }

 private:
  watch::tSampler sampler_;
};

}  // namespace

tTopSnapshot topSnapshotOf(const watch::tSnapshot& sampled) {
  tTopSnapshot snapshot;
  for (const tBoardSnapshot& found : sampled.boards) {
    tTopBoard board;
    board.rin = found.rin;
    if (!found.path.empty()) board.serialNumber = found.serialNumber;
    board.present = found.present;
    if (found.present) {
      if (const auto shutdown = latestValue(found, eQuantity::kThermalShutdown)) {
        board.health.thermalShutdown = *shutdown != 0.0;
      }
      board.health.shutdownThreshold = latestWhole(found, eQuantity::kShutdownThreshold);
      board.health.sensorFaults = latestWhole(found, eQuantity::kSensorFaults);
    } else {
      noteAbsence(found, board);
    }
    for (const tSeriesSnapshot& series : found.series) {
      if (const auto sensor = sensorOf(series.quantity)) {
        board.series.push_back(seriesOf(found, series, *sensor));
      }
    }
    snapshot.boards.push_back(std::move(board));
  }
  return snapshot;
}

std::unique_ptr<iTopSource> makeTopSource(tCommandContext& context, std::vector<uint32_t> rins,
                                          std::chrono::milliseconds interval) {
  watch::tSamplerOptions options;
  options.interval = interval;
  options.historySpan = kHistorySpan;
  options.rins = std::move(rins);
  // The health registers are the simulated board's; a real board's map is its own.
  options.readRegisters = context.boardModel().known();
  return std::make_unique<tSamplerSource>(std::move(options),
                                          watch::boardSourceFor(context.simulatedBoards()));
}

}  // namespace kqvexilbdu::tool
