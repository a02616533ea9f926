// monitor: readings at an interval, for a number of samples or until Ctrl-C.
#include <chrono>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/readings.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/output/wallClock.h"
#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

constexpr uint64_t kMaxIntervalMs = 24ull * 3600 * 1000;
// Readings are requests to the board's driver: faster than this, a monitor would keep a
// core and the driver busy for readings nobody can follow.
constexpr uint64_t kMinIntervalMs = 100;

constexpr tOptionDescription kMonitorOptions[] = {
    {&opt::kSensor, eOptionKind::kOptional, "only temperature, power or frequency"},
    {&opt::kChannel, eOptionKind::kOptional, "only this channel"},
    {&opt::kInterval, eOptionKind::kOptional,
     "milliseconds between samples, 100 or more (default 1000)"},
    {&opt::kCount, eOptionKind::kOptional,
     "stop after N samples; 0 (the default) runs until interrupted (Ctrl-C)"},
};

// Each sample has its wall-clock time, for matching with other logs, and the seconds since
// the first sample, which a change of the clock does not disturb.
constexpr tColumn kSampleColumns[] = {
    {"sample", "sample", 6}, {"timestamp", "time (UTC)", 24}, {"elapsedSeconds", "time (s)", 8}};

void runMonitor(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const auto channels = pickChannels(arguments);
  const auto interval = std::chrono::milliseconds(
      arguments.numberIn(opt::kInterval, kMinIntervalMs, kMaxIntervalMs, 1000));
  const uint64_t count = arguments.number(opt::kCount, UINT32_MAX, 0);
  const std::vector<uint32_t> rins = pickBoards(context);
  if (rins.empty()) return;

  iReport& report = context.report();
  report.beginTable("samples", readingColumns(kSampleColumns));
  const auto start = std::chrono::steady_clock::now();
  uint64_t sample = 0;
  while ((count == 0 || sample < count) && !interruptRequested() && report.healthy()) {
    if (sample != 0 && !sleepUnlessInterrupted(interval)) break;
    ++sample;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const tValue leading[] = {tValue::count(sample),
                              tValue::text(rfc3339Utc(std::chrono::system_clock::now())),
                              tValue::real(elapsed.count(), 3)};
    for (const uint32_t rin : rins) {
      for (const tChannel channel : channels) {
        const tReading reading = takeReading(rin, channel);
        report.row(readingCells(reading, leading));
        context.noteStatus(reading.status);
      }
    }
  }
  report.endTable();
  report.field("sampleCount", tValue::count(sample));
  report.field("interrupted", tValue::flag(interruptRequested()));
  context.reportStatus(context.worstStatus());
}

}  // namespace

const tCommandDescription kMonitorCommand = {
    "monitor",
    nullptr,
    "readings at an interval, until a count or Ctrl-C",
    "Takes the readings of `sensors` again and again, one table row per reading. Ctrl-C ends\n"
    "the monitor cleanly after the current sample: the table (or the JSON object) is\n"
    "closed and the exit code follows the worst status seen; a second Ctrl-C ends it at once.\n"
    "--count 0, like no --count, runs until interrupted.\n\n"
    "With --json the output is JSON Lines: one object per reading, written and flushed as it\n"
    "is taken (\"type\": \"samples\", with its UTC \"timestamp\" and \"elapsedSeconds\"\n"
    "since the first sample), then one summary object (\"type\": \"summary\") with the\n"
    "sample count, whether it was interrupted, the worst status and the exit code.\n\n"
    "Examples:\n  kqvyrbd monitor --rin 1 --sensor temperature --interval 500\n"
    "  kqvyrbd --json monitor --count 10 --sensor power",
    kMonitorOptions,
    kUsesBoards | kSelectsBoard | kEveryBoard | kJsonLines,
    runMonitor};

}  // namespace kqvexilbdu::tool
