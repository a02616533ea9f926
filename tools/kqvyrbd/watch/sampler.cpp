#include "tools/kqvyrbd/watch/sampler.h"

#include <algorithm>

#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/watch/boardSweep.h"

namespace kqvexilbdu::tool::watch {
namespace {

using std::chrono::milliseconds;

size_t historySamplesFor(const tSamplerOptions& options) {
  const auto interval = std::max<int64_t>(options.interval.count(), 1);
  const auto span = std::max<int64_t>(options.historySpan.count(), 0);
  return static_cast<size_t>(std::clamp<int64_t>(span / interval + 1, 1, kMaxHistorySamples));
}

int64_t unixMsNow() {
  return std::chrono::duration_cast<milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

template <typename tPick>
std::optional<double> extreme(const std::vector<tSample>& history, tPick pick) {
  std::optional<double> found;
  for (const tSample& sample : history) {
    if (sample.hasValue()) found = found ? pick(*found, sample.value) : sample.value;
  }
  return found;
}

}  // namespace

const char* quantityName(eQuantity quantity) noexcept {
  switch (quantity) {
    case eQuantity::kTemperature:
      return "temperature";
    case eQuantity::kPower:
      return "power";
    case eQuantity::kFrequency:
      return "frequency";
    case eQuantity::kClockDetected:
      return "clock detected";
    case eQuantity::kThermalShutdown:
      return "thermal shutdown";
    case eQuantity::kShutdownThreshold:
      return "shutdown threshold";
    case eQuantity::kSensorFaults:
      break;
  }
  return "sensor faults";
}

const char* quantityUnit(eQuantity quantity) noexcept {
  switch (quantity) {
    case eQuantity::kTemperature:
    case eQuantity::kShutdownThreshold:
      return "°C";
    case eQuantity::kPower:
      return "W";
    case eQuantity::kFrequency:
      return "Hz";
    default:
      return "";
  }
}

std::optional<double> tSeriesSnapshot::minimum() const noexcept {
  return extreme(history, [](double a, double b) { return std::min(a, b); });
}

std::optional<double> tSeriesSnapshot::maximum() const noexcept {
  return extreme(history, [](double a, double b) { return std::max(a, b); });
}

const tSeriesSnapshot* tBoardSnapshot::find(eQuantity quantity, uint32_t channel) const noexcept {
  for (const tSeriesSnapshot& entry : series) {
    if (entry.quantity == quantity && entry.channel == channel) return &entry;
  }
  return nullptr;
}

size_t tSnapshot::presentBoards() const noexcept {
  return static_cast<size_t>(std::count_if(boards.begin(), boards.end(),
                                           [](const tBoardSnapshot& b) { return b.present; }));
}

tBoardSource boardSourceFor(const tSimulatedBoards* simulated) {
  return [simulated] { return listBoards(simulated); };
}

struct tSampler::tSweepResult {
  struct tBoardFound {
    tBoardReadings readings;
    uint64_t serialNumber = 0;
    std::string path;
  };
  std::vector<tBoardFound> boards;
  int64_t unixMs = 0;
  std::chrono::nanoseconds duration{0};
};

tSampler::tSampler(tSamplerOptions options, tBoardSource boards)
    : options_(std::move(options)),
      boards_(std::move(boards)),
      historySamples_(historySamplesFor(options_)),
      interval_(options_.interval) {}

bool tSampler::refresh() {
  std::lock_guard sweeping(sweepMutex_);
  if (swept_ && std::chrono::steady_clock::now() - lastSweepStart_ < interval()) return false;
  sweepHoldingLock();
  return true;
}

void tSampler::sweep() {
  std::lock_guard sweeping(sweepMutex_);
  sweepHoldingLock();
}

void tSampler::sweepHoldingLock() {
  tSweepResult result;
  lastSweepStart_ = std::chrono::steady_clock::now();
  swept_ = true;
  result.unixMs = unixMsNow();
  const std::vector<tBoardInterface> listed = boards_();
  auto readOne = [&](uint32_t rin, const tBoardInterface* found) {
    tSweepResult::tBoardFound board;
    board.readings = readBoard(rin, result.unixMs, options_.readRegisters);
    if (found != nullptr) {
      board.serialNumber = found->serialNumber;
      board.path = found->path;
    }
    result.boards.push_back(std::move(board));
  };
  if (options_.rins.empty()) {
    for (const tBoardInterface& board : listed) {
      if (board.status >= 0) readOne(board.rin, &board);
    }
  } else {
    for (const uint32_t rin : options_.rins) {
      const auto found = std::find_if(listed.begin(), listed.end(), [&](const tBoardInterface& b) {
        return b.status >= 0 && b.rin == rin;
      });
      readOne(rin, found == listed.end() ? nullptr : &*found);
    }
  }
  result.duration = std::chrono::steady_clock::now() - lastSweepStart_;
  commit(result);
}

tSampler::tBoard& tSampler::boardFor(uint32_t rin) {
  const auto place =
      std::lower_bound(watched_.begin(), watched_.end(), rin,
                       [](const tBoard& board, uint32_t r) { return board.rin < r; });
  if (place != watched_.end() && place->rin == rin) return *place;
  tBoard board;
  board.rin = rin;
  return *watched_.insert(place, std::move(board));
}

void tSampler::commit(const tSweepResult& result) {
  std::lock_guard guard(dataMutex_);
  for (tBoard& board : watched_) board.present = false;
  for (const auto& found : result.boards) {
    tBoard& board = boardFor(found.readings.rin);
    board.present = found.readings.present;
    if (!found.path.empty()) {
      board.serialNumber = found.serialNumber;
      board.path = found.path;
    }
    if (!found.readings.identity.empty()) board.identity = found.readings.identity;
    for (const tSeriesSample& entry : found.readings.samples) {
      auto place = std::find_if(board.series.begin(), board.series.end(), [&](const tSeries& s) {
        return s.quantity > entry.quantity ||
               (s.quantity == entry.quantity && s.channel >= entry.channel);
      });
      if (place == board.series.end() || place->quantity != entry.quantity ||
          place->channel != entry.channel) {
        place = board.series.insert(
            place, tSeries{entry.quantity, entry.channel, tSampleRing(historySamples_)});
      }
      place->ring.push(entry.sample);
    }
    for (const int32_t status : found.readings.failures) {
      auto counted = std::find_if(board.failures.begin(), board.failures.end(),
                                  [&](const tFailureCount& f) { return f.status == status; });
      if (counted == board.failures.end()) {
        board.failures.push_back({status, 1});
      } else {
        ++counted->count;
      }
    }
  }
  ++sweeps_;
  lastSweepUnixMs_ = result.unixMs;
  lastSweepDuration_ = result.duration;
}

tSnapshot tSampler::snapshot(eHistory history) const {
  std::lock_guard guard(dataMutex_);
  tSnapshot out;
  out.sweeps = sweeps_;
  out.lastSweepUnixMs = lastSweepUnixMs_;
  out.lastSweepDuration = lastSweepDuration_;
  out.boards.reserve(watched_.size());
  for (const tBoard& board : watched_) {
    tBoardSnapshot& copy = out.boards.emplace_back();
    copy.rin = board.rin;
    copy.present = board.present;
    copy.serialNumber = board.serialNumber;
    copy.path = board.path;
    copy.identity = board.identity;
    copy.failures = board.failures;
    copy.series.reserve(board.series.size());
    for (const tSeries& series : board.series) {
      copy.series.push_back({series.quantity, series.channel,
                             series.ring.ordered(history == eHistory::kWhole ? SIZE_MAX : 1)});
    }
  }
  return out;
}

std::chrono::milliseconds tSampler::interval() const {
  std::lock_guard guard(dataMutex_);
  return interval_;
}

void tSampler::setInterval(std::chrono::milliseconds interval) {
  std::lock_guard guard(dataMutex_);
  interval_ = interval;
}

}  // namespace kqvexilbdu::tool::watch
