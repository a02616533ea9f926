// The boards in the Prometheus text exposition format (version 0.0.4): what `/metrics`
// answers and what --textfile writes. Gauges are in base units; a reading whose last call
// failed is left out of its gauge (never shown as 0) and counted in
// kqvyrbd_failed_readings_total.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

// The media type of the text format, for the Content-Type header.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// What the metrics say besides the readings: kqvyrbd_build_info's labels, and whether the
// channels are the simulated board's, whose model names them.
struct tMetricsContext {
  std::string version;         // the tool's
  std::string libraryVersion;  // the library's it loaded; empty when its file does not say
  bool simulatedBoards = false;
};

// `scrapeTime` is how long this scrape took to get `snapshot` (its sweep included, when it
// made one); it is kqvyrbd_scrape_duration_seconds.
std::string metricsText(const tSnapshot& snapshot, std::chrono::nanoseconds scrapeTime,
                        const tMetricsContext& context);

// The value of the `status` label for a status: its name, or its number for a driver's
// status that has none.
std::string statusLabel(int32_t status);

// The name of a simulated board's channel ("fpga_die", "system_clock"); empty for a channel
// the model does not name.
const char* simulatedChannelName(eQuantity quantity, uint32_t channel) noexcept;
// The same as the page shows it: "FPGA die", "system clock".
const char* simulatedChannelTitle(eQuantity quantity, uint32_t channel) noexcept;

}  // namespace kqvexilbdu::tool::watch
