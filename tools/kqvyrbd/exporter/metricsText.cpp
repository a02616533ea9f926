#include "tools/kqvyrbd/exporter/metricsText.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool::watch {
namespace {

using tLabel = std::pair<std::string_view, std::string>;

// The gauges of the per-channel readings: each sample of these series is one line.
struct tChannelGauge {
  eQuantity quantity;
  const char* name;
  const char* help;
};
constexpr tChannelGauge kChannelGauges[] = {
    {eQuantity::kTemperature, "kqvyrbd_temperature_celsius", "Temperature of a sensor channel."},
    {eQuantity::kPower, "kqvyrbd_power_watts", "Power of a sensor channel."},
    {eQuantity::kFrequency, "kqvyrbd_fpga_frequency_hertz", "Frequency an FPGA counter counts."},
    {eQuantity::kClockDetected, "kqvyrbd_fpga_clock_detected",
     "1 when the frequency counter sees a clock, 0 when nothing is connected."},
};

struct tBoardGauge {
  eQuantity quantity;
  const char* name;
  const char* help;
};
constexpr tBoardGauge kBoardGauges[] = {
    {eQuantity::kThermalShutdown, "kqvyrbd_thermal_shutdown",
     "1 while the board is in thermal shutdown (until it is reconfigured), else 0."},
    {eQuantity::kShutdownThreshold, "kqvyrbd_shutdown_threshold_celsius",
     "Temperature above which the board shuts down."},
};

constexpr struct {
  uint32_t bit;
  const char* name;
} kSensorFaults[] = {
    {emu::board::kSensorFaultClockOutOfRange, "clock_out_of_range"},
    {emu::board::kSensorFaultClockLost, "clock_lost"},
};

// The simulated board's channels as its model describes them (sim/README.md, Sensors): the
// label value, and the name the page shows.
struct tChannelName {
  const char* label;
  const char* title;
};
constexpr tChannelName kTemperatureChannels[] = {
    {"fpga_die", "FPGA die"}, {"board", "board"}, {"inlet_air", "inlet air"}};
constexpr tChannelName kPowerChannels[] = {
    {"board_total", "board total"}, {"fpga_core", "FPGA core"}, {"transceivers", "transceivers"}};
constexpr tChannelName kFrequencyChannels[] = {{"system_clock", "system clock"},
                                               {"pcie_reference", "PCIe reference"},
                                               {"unconnected", "nothing connected"},
                                               {"transceiver_clock", "transceiver clock"}};
static_assert(std::size(kTemperatureChannels) == emu::board::kTemperatureChannelCount);
static_assert(std::size(kPowerChannels) == emu::board::kPowerChannelCount);
static_assert(std::size(kFrequencyChannels) == emu::board::kFrequencyChannelCount);

constexpr tChannelName kUnnamed = {"", ""};

template <size_t kCount>
const tChannelName& nameIn(const tChannelName (&names)[kCount], uint32_t channel) {
  return channel < kCount ? names[channel] : kUnnamed;
}

const tChannelName& channelName(eQuantity quantity, uint32_t channel) {
  switch (quantity) {
    case eQuantity::kTemperature:
      return nameIn(kTemperatureChannels, channel);
    case eQuantity::kPower:
      return nameIn(kPowerChannels, channel);
    case eQuantity::kFrequency:
    case eQuantity::kClockDetected:
      return nameIn(kFrequencyChannels, channel);
    default:
      return kUnnamed;
  }
}

std::string hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

class tExposition {
 public:
  void family(std::string_view name, std::string_view type, std::string_view help) {
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  }

  void sample(std::string_view name, std::initializer_list<tLabel> labels, double value) {
    sample(name, std::span<const tLabel>(labels.begin(), labels.size()), value);
  }

  void sample(std::string_view name, std::span<const tLabel> labels, double value) {
    text_.append(name);
    if (!labels.empty()) {
      text_.push_back('{');
      bool first = true;
      for (const auto& [label, labelValue] : labels) {
        if (!first) text_.push_back(',');
        first = false;
        text_.append(label).append("=\"");
        appendEscaped(labelValue);
        text_.push_back('"');
      }
      text_.push_back('}');
    }
    text_.push_back(' ');
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, value);
    text_.append(number, written.ptr);
    text_.push_back('\n');
  }

  std::string take() { return std::move(text_); }

 private:
  // A label value escapes backslash, double quote and line feed; every other byte stands.
  void appendEscaped(std::string_view value) {
    for (const char c : value) {
      if (c == '\\' || c == '"') {
        text_.push_back('\\');
        text_.push_back(c);
      } else if (c == '\n') {
        text_.append("\\n");
      } else {
        text_.push_back(c);
      }
    }
  }

  std::string text_;
};

// The latest sample of a present board's series, when it holds a value.
const tSample* currentValue(const tBoardSnapshot& board, const tSeriesSnapshot& series) {
  const tSample* latest = series.latest();
  return board.present && latest != nullptr && latest->hasValue() ? latest : nullptr;
}

void writeBoards(tExposition& out, const tSnapshot& snapshot) {
  out.family("kqvyrbd_boards", "gauge", "Boards found and answering in the last sweep.");
  out.sample("kqvyrbd_boards", {}, static_cast<double>(snapshot.presentBoards()));
  out.family("kqvyrbd_board_up", "gauge",
             "1 while the board answers; 0 once a board seen or named has gone.");
  for (const tBoardSnapshot& board : snapshot.boards) {
    out.sample("kqvyrbd_board_up", {{"rin", std::to_string(board.rin)}}, board.present ? 1 : 0);
  }
  out.family("kqvyrbd_board_info", "gauge",
             "Always 1: the board's serial number and, on simulated boards, its identity "
             "registers as labels.");
  for (const tBoardSnapshot& board : snapshot.boards) {
    if (!board.present) continue;
    // A register as the model reads it: the firmware's version as major.minor, the image's
    // source by name (as `info` shows it), the others in hex.
    auto shown = [&](std::string_view name) {
      for (const tRegisterReading& entry : board.identity) {
        if (entry.name != name || entry.status < 0) continue;
        if (name == "firmwareVersion") {
          return std::to_string(entry.value >> 16) + "." + std::to_string(entry.value & 0xFFFF);
        }
        if (name == "imageSource") return imageSourceText(entry.value);
        return hex(entry.value, 8);
      }
      return std::string();  // a real board, or a register that could not be read
    };
    out.sample("kqvyrbd_board_info",
               {{"rin", std::to_string(board.rin)},
                {"serial", hex(board.serialNumber, 16)},
                {"board_id", shown("boardId")},
                {"firmware_version", shown("firmwareVersion")},
                {"cpld_version", shown("cpldVersion")},
                {"image_source", shown("imageSource")},
                {"image_version", shown("imageVersion")}},
               1);
  }
}

void writeReadings(tExposition& out, const tSnapshot& snapshot, bool channelNames) {
  for (const tChannelGauge& gauge : kChannelGauges) {
    out.family(gauge.name, "gauge", gauge.help);
    for (const tBoardSnapshot& board : snapshot.boards) {
      for (const tSeriesSnapshot& series : board.series) {
        if (series.quantity != gauge.quantity) continue;
        if (const tSample* sample = currentValue(board, series)) {
          std::vector<tLabel> labels = {{"rin", std::to_string(board.rin)},
                                        {"channel", std::to_string(series.channel)}};
          const char* name =
              channelNames ? simulatedChannelName(series.quantity, series.channel) : "";
          if (*name != '\0') labels.emplace_back("channel_name", name);
          out.sample(gauge.name, labels, sample->value);
        }
      }
    }
  }
  for (const tBoardGauge& gauge : kBoardGauges) {
    out.family(gauge.name, "gauge", gauge.help);
    for (const tBoardSnapshot& board : snapshot.boards) {
      const tSeriesSnapshot* series = board.find(gauge.quantity);
      if (const tSample* sample = series ? currentValue(board, *series) : nullptr) {
        out.sample(gauge.name, {{"rin", std::to_string(board.rin)}}, sample->value);
      }
    }
  }
  out.family("kqvyrbd_sensor_fault", "gauge", "1 while the board reports this sensor fault.");
  for (const tBoardSnapshot& board : snapshot.boards) {
    const tSeriesSnapshot* series = board.find(eQuantity::kSensorFaults);
    if (const tSample* sample = series ? currentValue(board, *series) : nullptr) {
      const auto bits = static_cast<uint32_t>(sample->value);
      for (const auto& fault : kSensorFaults) {
        out.sample("kqvyrbd_sensor_fault",
                   {{"rin", std::to_string(board.rin)}, {"fault", fault.name}},
                   (bits & fault.bit) != 0 ? 1 : 0);
      }
    }
  }
}

void writeCounts(tExposition& out, const tSnapshot& snapshot, std::chrono::nanoseconds scrapeTime) {
  // Every board's total is there from the first scrape, at 0 until a reading fails, so
  // that increase() sees a single failure; a status has its series from its first failure.
  out.family("kqvyrbd_failed_readings_total", "counter",
             "Readings whose library call failed, whatever it answered.");
  for (const tBoardSnapshot& board : snapshot.boards) {
    uint64_t total = 0;
    for (const tFailureCount& failure : board.failures) total += failure.count;
    out.sample("kqvyrbd_failed_readings_total", {{"rin", std::to_string(board.rin)}},
               static_cast<double>(total));
  }
  out.family("kqvyrbd_failed_readings_by_status_total", "counter",
             "Readings whose library call failed, by the status it answered.");
  for (const tBoardSnapshot& board : snapshot.boards) {
    for (const tFailureCount& failure : board.failures) {
      out.sample("kqvyrbd_failed_readings_by_status_total",
                 {{"rin", std::to_string(board.rin)}, {"status", statusLabel(failure.status)}},
                 static_cast<double>(failure.count));
    }
  }
  out.family("kqvyrbd_sweeps_total", "counter", "Sweeps that read the boards.");
  out.sample("kqvyrbd_sweeps_total", {}, static_cast<double>(snapshot.sweeps));
  out.family("kqvyrbd_sweep_duration_seconds", "gauge", "Time the last sweep of the boards took.");
  out.sample("kqvyrbd_sweep_duration_seconds", {},
             std::chrono::duration<double>(snapshot.lastSweepDuration).count());
  out.family("kqvyrbd_scrape_duration_seconds", "gauge",
             "Time this scrape took, a sweep of the boards included when it made one.");
  out.sample("kqvyrbd_scrape_duration_seconds", {},
             std::chrono::duration<double>(scrapeTime).count());
}

void writeBuild(tExposition& out, const tMetricsContext& context) {
  out.family("kqvyrbd_build_info", "gauge",
             "Always 1: the exporter's version, the library's it loaded and the boards it "
             "watches as labels.");
  out.sample("kqvyrbd_build_info",
             {{"version", context.version},
              {"library_version", context.libraryVersion},
              {"boards", context.simulatedBoards ? "simulated" : "machine"}},
             1);
}

}  // namespace

std::string statusLabel(int32_t status) {
  const tStatusText text = describeStatus(status);
  return text.source == eStatusSource::kUnknown ? std::to_string(status) : text.name;
}

const char* simulatedChannelName(eQuantity quantity, uint32_t channel) noexcept {
  return channelName(quantity, channel).label;
}

const char* simulatedChannelTitle(eQuantity quantity, uint32_t channel) noexcept {
  return channelName(quantity, channel).title;
}

std::string metricsText(const tSnapshot& snapshot, std::chrono::nanoseconds scrapeTime,
                        const tMetricsContext& context) {
  tExposition out;
  writeBuild(out, context);
  writeBoards(out, snapshot);
  writeReadings(out, snapshot, context.simulatedBoards);
  writeCounts(out, snapshot, scrapeTime);
  return out.take();
}

}  // namespace kqvexilbdu::tool::watch
