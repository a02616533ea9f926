// The exporter's page (`GET /`): every board with its values and SVG plots of the last ten
// minutes of temperature and power, drawn from the sampler's history. Plain HTML with its
// style and plots inline, so that it needs nothing from outside; it reloads itself every few
// seconds and reads as text too (a table of the values beside each plot).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

inline constexpr const char* kPageContentType = "text/html; charset=utf-8";
inline constexpr std::chrono::minutes kPlotSpan{10};

// `snapshot` with its whole history; `nowUnixMs` is the plots' right edge. `simulated`: the
// boards are simulated ones, whose channels the page names. Each board's section has the
// class and data-state of its state: "shutdown", "faults", "above", "near" (its hottest
// sensor within kNearThresholdCelsius of the threshold), "gone", "healthy" or "unknown".
std::string statusPage(const tSnapshot& snapshot, bool simulated, int64_t nowUnixMs,
                       std::chrono::seconds reload);

}  // namespace kqvexilbdu::tool::watch
