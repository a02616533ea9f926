// The one sampler of a process that watches boards (`top`, `exporter`): it reads the boards
// at most once per interval and keeps a short history of every reading, so that any number
// of views and scrapers share the same calls to the driver.
//
// How to use it:
//   tSamplerOptions options;                  // every board, 1000 ms, ten minutes of history
//   options.readRegisters = context.simulatedBoards() != nullptr;
//   tSampler sampler(options, boardSourceFor(context.simulatedBoards()));
//   sampler.refresh();                        // reads unless the last sweep is younger than
//                                             // the interval; callers at once share one sweep
//   const tSnapshot now = sampler.snapshot(eHistory::kWhole);
//   for (const tBoardSnapshot& board : now.boards) {
//     if (!board.present) ...                 // gone since it was seen: no fresh readings
//     for (const tSeriesSnapshot& series : board.series) {
//       series.quantity, series.channel, series.latest(), series.history  // oldest first
//     }
//   }
// Every method may be called from any thread. A failed reading is a sample with its status
// and no value (tSample::hasValue): draw it as a gap and never as 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/kqvyrbd/library/boardInterfaces.h"
#include "tools/kqvyrbd/watch/sampleRing.h"

namespace kqvexilbdu::tool {

class tSimulatedBoards;

namespace watch {

// What a series holds, one sample per sweep; per channel for the first four.
enum class eQuantity : uint8_t {
  kTemperature,        // °C
  kPower,              // W
  kFrequency,          // Hz
  kClockDetected,      // 1 when the frequency counter sees a clock, else 0
  kThermalShutdown,    // 1 while the board is in thermal shutdown, else 0
  kShutdownThreshold,  // °C
  kSensorFaults,       // the sensor-fault bits (sim/hardware/boardMap.h kSensorFault*)
};

const char* quantityName(eQuantity quantity) noexcept;  // "temperature", "thermal shutdown", …
const char* quantityUnit(eQuantity quantity) noexcept;  // "°C", "W", "Hz" or ""

struct tSeriesSnapshot {
  eQuantity quantity{};
  uint32_t channel = 0;
  // Oldest first: every sample kept with eHistory::kWhole, else the latest only.
  std::vector<tSample> history;

  const tSample* latest() const noexcept { return history.empty() ? nullptr : &history.back(); }
  // The smallest and largest value in `history`; nothing when no sample has one.
  std::optional<double> minimum() const noexcept;
  std::optional<double> maximum() const noexcept;
};

// An identity register of a simulated board as the last sweep read it.
struct tRegisterReading {
  const char* name;  // "boardId", "firmwareVersion", …
  uint32_t value = 0;
  int32_t status = 0;
};

struct tFailureCount {
  int32_t status;
  uint64_t count;
};

struct tBoardSnapshot {
  uint32_t rin = 0;
  bool present = false;  // found and answering in the last sweep
  uint64_t serialNumber = 0;
  std::string path;  // the device interface's path; empty for a board named but never found
  std::vector<tRegisterReading> identity;  // simulated boards only
  std::vector<tSeriesSnapshot> series;     // in the order of eQuantity, then channel
  std::vector<tFailureCount> failures;     // failed readings since the start, by status

  const tSeriesSnapshot* find(eQuantity quantity, uint32_t channel = 0) const noexcept;
};

struct tSnapshot {
  std::vector<tBoardSnapshot> boards;  // by RIN
  uint64_t sweeps = 0;
  int64_t lastSweepUnixMs = 0;  // when the last sweep began; 0 before the first
  std::chrono::nanoseconds lastSweepDuration{0};

  size_t presentBoards() const noexcept;
};

enum class eHistory { kLatest, kWhole };

struct tSamplerOptions {
  // The least time between two sweeps: how long readings are kept for the callers.
  std::chrono::milliseconds interval{1000};
  // How far back the history reaches at this interval (at least one sample, at most
  // kMaxHistorySamples).
  std::chrono::milliseconds historySpan{std::chrono::minutes(10)};
  // The boards to watch; empty: every board the board source lists.
  std::vector<uint32_t> rins;
  // Read the simulated board's registers (health and identity, sim/hardware/boardMap.h). A real
  // board's register map is its own: on the machine's boards they are left alone.
  bool readRegisters = true;
};

inline constexpr size_t kMaxHistorySamples = 4096;

// The boards present: what `list` shows (library/boardListing.h). A test may give others.
using tBoardSource = std::function<std::vector<tBoardInterface>()>;
tBoardSource boardSourceFor(const tSimulatedBoards* simulated);

class tSampler {
 public:
  tSampler(tSamplerOptions options, tBoardSource boards);
  tSampler(const tSampler&) = delete;
  tSampler& operator=(const tSampler&) = delete;

  // Sweeps unless the last sweep began less than an interval ago. A caller that finds a
  // sweep in progress waits for it and shares its readings. True when this call swept.
  bool refresh();
  // Sweeps now, whatever the interval.
  void sweep();

  tSnapshot snapshot(eHistory history = eHistory::kLatest) const;

  std::chrono::milliseconds interval() const;
  // A new interval for the next refresh; the history keeps its number of samples.
  void setInterval(std::chrono::milliseconds interval);

 private:
  struct tSeries {
    eQuantity quantity;
    uint32_t channel;
    tSampleRing ring;
  };
  struct tBoard {
    uint32_t rin = 0;
    bool present = false;
    uint64_t serialNumber = 0;
    std::string path;
    std::vector<tRegisterReading> identity;
    std::vector<tSeries> series;
    std::vector<tFailureCount> failures;
  };
  struct tSweepResult;

  void sweepHoldingLock();  // with sweepMutex_ held
  tBoard& boardFor(uint32_t rin);
  void commit(const tSweepResult& result);

  const tSamplerOptions options_;
  const tBoardSource boards_;
  const size_t historySamples_;

  std::mutex sweepMutex_;  // one sweep at a time; held while the boards are read
  std::chrono::steady_clock::time_point lastSweepStart_{};
  bool swept_ = false;

  mutable std::mutex dataMutex_;  // guards what follows; never held while reading boards
  std::chrono::milliseconds interval_;
  std::vector<tBoard> watched_;  // by RIN
  uint64_t sweeps_ = 0;
  int64_t lastSweepUnixMs_ = 0;
  std::chrono::nanoseconds lastSweepDuration_{0};
};

}  // namespace watch
}  // namespace kqvexilbdu::tool
