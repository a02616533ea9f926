// temp, power, freq, threshold and sensors: the board's health readings and its shutdown
// threshold.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/readings.h"
#include "tools/kqvyrbd/cli/commands.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kChannelOption[] = {
    {&opt::kChannel, eOptionKind::kOptional, "the channel to read (default 0)"},
};

void runReading(tCommandContext& context, eSensor sensor) {
  const uint32_t channel = context.arguments().number32(opt::kChannel, 0);
  const auto rin = context.selectBoard();
  if (!rin) return;
  const tReading reading = takeReading(*rin, {sensor, channel});
  iReport& report = context.report();
  if (reading.status == KQVYRBD_STATUS_BOARD_NOT_FOUND) {
    context.reportStatus(reading.status);  // no board: nothing was read
    return;
  }
  // The fields and names of a row of `sensors`, so that a reading has one form everywhere.
  report.field("sensor", tValue::text(sensorName(sensor)));
  report.field("channel", tValue::count(channel));
  report.field("reading", readingValue(reading));
  report.field("unit", tValue::text(sensorUnit(sensor)));
  if (sensor == eSensor::kFrequency) {
    report.field("detected",
                 readingGiven(reading) ? tValue::flag(reading.detected) : tValue::none());
  }
  context.reportStatus(reading.status);
}

void runTemperature(tCommandContext& context) { runReading(context, eSensor::kTemperature); }
void runPower(tCommandContext& context) { runReading(context, eSensor::kPower); }
void runFrequency(tCommandContext& context) { runReading(context, eSensor::kFrequency); }

// The library's own limit for the threshold, in whole degrees Celsius.
constexpr uint64_t kMaxShutdownThreshold = KQVYRBD_THRESHOLD_MAX;

constexpr tOptionDescription kThresholdOptions[] = {
    {&opt::kThresholdValue, eOptionKind::kRequired, "the shutdown temperature, 0 to 120"},
};

void runThreshold(tCommandContext& context) {
  const auto threshold = static_cast<uint32_t>(
      context.arguments().number(opt::kThresholdValue, kMaxShutdownThreshold));
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  const int32_t status = kqVyrBD_writeTemperatureShutdownThreshold(*rin, threshold, key.text());
  // As `info` names the register.
  context.report().field("shutdownThreshold", tValue::count(threshold, "°C"));
  context.reportStatus(status);
}

constexpr tOptionDescription kSensorsOptions[] = {
    {&opt::kSensor, eOptionKind::kOptional, "only temperature, power or frequency"},
    {&opt::kChannel, eOptionKind::kOptional, "only this channel"},
};

void runSensors(tCommandContext& context) {
  const auto channels = pickChannels(context.arguments());
  const std::vector<uint32_t> rins = pickBoards(context);
  if (rins.empty()) return;
  const auto columns = readingColumns({});
  iReport& report = context.report();
  report.beginTable("readings", columns);
  for (const uint32_t rin : rins) {
    for (const tChannel channel : channels) {
      const tReading reading = takeReading(rin, channel);
      report.row(readingCells(reading, {}));
      context.noteStatus(reading.status);
    }
  }
  report.endTable();
  context.reportStatus(context.worstStatus());
}

}  // namespace

const tCommandDescription kTempCommand = {
    "temp",
    nullptr,
    "read a temperature (degrees Celsius)",
    "Reads one temperature channel of the board. A simulated board has channels 0 (FPGA die),\n"
    "1 (board) and 2 (inlet air).\n\n"
    "Example:\n  kqvyrbd temp --rin 1 --channel 1",
    kChannelOption,
    kUsesBoards | kSelectsBoard,
    runTemperature};

const tCommandDescription kPowerCommand = {
    "power",
    nullptr,
    "read a power figure (W)",
    "Reads one power channel of the board. A simulated board has channels 0 (board total),\n"
    "1 (FPGA core) and 2 (transceivers).\n\n"
    "Example:\n  kqvyrbd power --rin 1",
    kChannelOption,
    kUsesBoards | kSelectsBoard,
    runPower};

const tCommandDescription kFreqCommand = {
    "freq",
    nullptr,
    "read an FPGA frequency counter (Hz)",
    "Reads one frequency counter. A reading of 0 means nothing is connected (not detected);\n"
    "a reading outside 2000 to 333330000 Hz is the library's error -410011, shown with the\n"
    "reading. A simulated board counts 250 MHz on channel 0, 100 MHz on 1, nothing on 2 and\n"
    "156.25 MHz on 3.\n\n"
    "Example:\n  kqvyrbd freq --rin 2 --channel 1",
    kChannelOption,
    kUsesBoards | kSelectsBoard,
    runFrequency};

const tCommandDescription kThresholdCommand = {
    "threshold",
    nullptr,
    "set the temperature shutdown threshold",
    "Sets the temperature (0 to 120) above which the board shuts down. The tool refuses\n"
    "larger values, as the library does (-52005) before anything reaches the board.\n\n"
    "Example:\n  kqvyrbd threshold --rin 1 --value 90 --key-file board.key",
    kThresholdOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runThreshold};

const tCommandDescription kSensorsCommand = {
    "sensors",
    nullptr,
    "one table of all readings of one or all boards",
    "Reads every temperature, power and frequency channel of every board (or of the board\n"
    "that --rin or --serial names) and shows them in one table with each reading's status;\n"
    "a reading whose call failed shows no value. The exit code follows the worst status. A new\n"
    "simulated board is healthy; its sensor-fault register (BAR 0x100) simulates faults.\n\n"
    "Examples:\n  kqvyrbd sensors\n  kqvyrbd sensors --rin 2 --sensor temperature",
    kSensorsOptions,
    kUsesBoards | kSelectsBoard | kEveryBoard,
    runSensors};

}  // namespace kqvexilbdu::tool
