// exporter: the boards' readings for Prometheus at /metrics, a page of plots at /, and
// optionally a file for node_exporter's textfile collector, until SIGTERM or Ctrl-C.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/exporter/exporter.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/library/libraryVersion.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

using std::chrono::milliseconds;

constexpr uint64_t kMinIntervalMs = 100;
constexpr uint64_t kMaxIntervalMs = 3600 * 1000;
constexpr uint64_t kMaxClientTimeoutMs = 600 * 1000;
#ifndef KQVYRBD_TOOL_VERSION
#define KQVYRBD_TOOL_VERSION "unknown"
#endif
constexpr char kDefaultListen[] = "127.0.0.1:10177";
static_assert(watch::kDefaultExporterPort == 10177, "kDefaultListen names the default port");

constexpr tOptionDescription kExporterOptions[] = {
    {&opt::kListen, eOptionKind::kOptional,
     "where to serve (default 127.0.0.1:10177, this host only; 0.0.0.0:10177 for every network)"},
    {&opt::kRin, eOptionKind::kOptional, "only the board with this RIN (default: every board)"},
    {&opt::kInterval, eOptionKind::kOptional,
     "milliseconds readings are kept and between samples (default 1000, at least 100)"},
    {&opt::kTextfile, eOptionKind::kOptional,
     "also write the metrics to FILE every interval, replacing it whole each time"},
    {&opt::kClientTimeout, eOptionKind::kOptional,
     "a client must send its request within this time (default 10000)"},
};

// The textfile is replaced whole every interval: a link or a device in its place would be
// replaced or written through, so only a regular file (or none yet) is taken.
// Why `path` cannot be the textfile; empty when it can.
std::string textfileProblem(const std::string& path) {
  std::error_code error;
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));  // UTF-8
  const auto status = std::filesystem::symlink_status(name, error);
  if (error || status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::regular) {
    return {};
  }
  return "--textfile '" + path + "' is not a regular file; name a new file or one the " +
         "exporter wrote";
}

// Checked at each write, as something else may have taken the file's place meanwhile; the
// new file is made beside it (exclusively) and renamed over it, never opened through it.
void writeTextfile(const std::string& path, const std::string& text) {
  if (const std::string problem = textfileProblem(path); !problem.empty()) {
    throw tToolError(problem);
  }
  tOutputFile file(path);
  file.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  file.commit();
}

void runExporter(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  watch::tListenAddress listen;
  std::string problem;
  const std::string_view listenText = arguments.text(opt::kListen).value_or(kDefaultListen);
  if (!watch::parseListenAddress(listenText, listen, problem)) {
    throw tUsageError("bad --listen '" + std::string(listenText) + "': " + problem);
  }
  const uint64_t intervalMs = arguments.number(opt::kInterval, kMaxIntervalMs, 1000);
  if (intervalMs < kMinIntervalMs) throw tUsageError("--interval must be at least 100 ms");
  watch::tSamplerOptions options;
  options.interval = milliseconds(intervalMs);
  if (arguments.has(opt::kRin)) {
    options.rins = {arguments.number32(opt::kRin)};
    // A board that is not there at the start is a mistake in the command, not a board that
    // went away: nothing would ever be served for it.
    if (findListedBoard(listBoards(context.simulatedBoards()), options.rins.front()) == nullptr) {
      context.reportStatus(KQVYRBD_STATUS_BOARD_NOT_FOUND);
      return;
    }
  }
  options.readRegisters = context.simulatedBoards() != nullptr;
  watch::tHttpLimits limits;
  const uint64_t clientTimeoutMs =
      arguments.number(opt::kClientTimeout, kMaxClientTimeoutMs, 10000);
  if (clientTimeoutMs == 0) {
    throw tUsageError("--client-timeout must be at least 1 ms (10000, the default, suits most)");
  }
  limits.clientTimeout = milliseconds(clientTimeoutMs);
  const std::optional<std::string> textfile =
      arguments.has(opt::kTextfile) ? std::optional<std::string>(*arguments.text(opt::kTextfile))
                                    : std::nullopt;

  watch::tSampler sampler(options, watch::boardSourceFor(context.simulatedBoards()));
  watch::tExporter exporter(
      sampler, {KQVYRBD_TOOL_VERSION, loadedLibraryVersion().version, options.readRegisters});
  // A textfile that cannot be written is a mistake to show at once, before serving.
  if (textfile) {
    if (const std::string refused = textfileProblem(*textfile); !refused.empty()) {
      throw tUsageError(refused);
    }
    writeTextfile(*textfile, exporter.scrape());
  }
  watch::tHttpServer server(listen, limits,
                            [&exporter](std::string_view path) { return exporter.answer(path); });
  const std::string url = server.url();  // once it is closed it has no address
  std::fprintf(stderr, "kqvyrbd exporter: serving %smetrics and the page %s\n", url.c_str(),
               url.c_str());
  std::fflush(stderr);

  bool textfileFailing = false;
  while (!interruptRequested()) {
    if (!textfile) {
      sampler.refresh();  // the history of the page, also when nobody scrapes
    } else {
      try {
        writeTextfile(*textfile, exporter.scrape());
        textfileFailing = false;
      } catch (const tToolError& error) {
        if (!textfileFailing) std::fprintf(stderr, "kqvyrbd exporter: %s\n", error.what());
        textfileFailing = true;  // said once until it works again
      }
    }
    if (!sleepUnlessInterrupted(sampler.interval())) break;
  }
  server.stop();

  iReport& report = context.report();
  report.field("listen", tValue::text(url));
  report.field("requestsAnswered", tValue::count(server.requestsAnswered()));
  report.field("connectionsRefused", tValue::count(server.connectionsRefused()));
  report.field("connectionsClosedForRoom", tValue::count(server.connectionsClosedForRoom()));
  report.field("sweeps", tValue::count(sampler.snapshot().sweeps));
  report.field("interrupted", tValue::flag(interruptRequested()));
}

}  // namespace

const tCommandDescription kExporterCommand = {
    "exporter",
    nullptr,
    "serve the boards' readings to Prometheus, with a page of plots",
#if defined(_WIN32)
    "Serves every board's readings (or those of the board --rin names) over HTTP until Ctrl+C,\n"
    "Ctrl+Break or the console's closing, which end it with exit code 0:\n"
#else
    "Serves every board's readings (or those of the board --rin names) over HTTP until SIGTERM\n"
    "or Ctrl-C, which end it with exit code 0:\n"
#endif
    "  /metrics  the Prometheus text format: kqvyrbd_temperature_celsius, kqvyrbd_power_watts,\n"
    "            kqvyrbd_fpga_frequency_hertz (labels rin and channel), kqvyrbd_board_info,\n"
    "            kqvyrbd_thermal_shutdown, kqvyrbd_shutdown_threshold_celsius,\n"
    "            kqvyrbd_sensor_fault, kqvyrbd_failed_readings_total, kqvyrbd_boards, ...\n"
    "  /         a page with every board's values and plots of the last ten minutes\n"
    "Readings are taken at most once per --interval and kept for it, so several scrapers do\n"
    "not multiply the calls to the boards; a reading whose call failed is left out of its\n"
    "gauge and counted. It only reads: no key, no writes. It listens on 127.0.0.1:10177\n"
    "(this host only) unless --listen says otherwise; at most 64 connections at once (a new\n"
    "one replaces the one idle longest), GET and HEAD only, and a client has\n"
    "--client-timeout to send its request.\n\n"
    "--textfile FILE writes the same text every interval for node_exporter's textfile\n"
    "collector (name it *.prom in the collector's folder); each time a new file is written\n"
    "beside it and renamed over it, so the collector never reads half a file.\n\n"
    "Examples:\n  kqvyrbd exporter\n  kqvyrbd exporter --listen 0.0.0.0:10177\n"
#if defined(_WIN32)
    "  kqvyrbd exporter --textfile C:\\metrics\\textfile\\kqvyrbd.prom",
#else
    "  kqvyrbd exporter --textfile /var/lib/prometheus/node-exporter/kqvyrbd.prom",
#endif
    kExporterOptions,
    kUsesBoards,
    runExporter};

}  // namespace kqvexilbdu::tool
