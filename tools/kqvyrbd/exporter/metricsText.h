// The boards in the Prometheus text exposition format (version 0.0.4): what `/metrics`
// answers and what --textfile writes. Gauges are in base units; a reading whose last call
// failed is left out of its gauge (never shown as 0) and counted in
// kqvyrbd_failed_readings_total.
#pragma once

#include <chrono>
#include <string>

#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

// The media type of the text format, for the Content-Type header.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// `scrapeTime` is how long this scrape took to get `snapshot` (its sweep included, when it
// made one); it is kqvyrbd_scrape_duration_seconds.
std::string metricsText(const tSnapshot& snapshot, std::chrono::nanoseconds scrapeTime);

}  // namespace kqvexilbdu::tool::watch
