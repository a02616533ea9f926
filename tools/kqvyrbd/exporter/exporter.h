// What the exporter answers, on top of one sampler: `/metrics` (the Prometheus text format),
// `/` (the page with its plots) and 404 for anything else. Each answer first refreshes the
// sampler, so readings are at most one interval old and any number of scrapers share one
// sweep per interval. The HTTP side is httpServer.h; the command is commands/exporterCommand.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "tools/kqvyrbd/exporter/httpServer.h"
#include "tools/kqvyrbd/exporter/metricsText.h"
#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

// The exporter's own port, free in the Prometheus exporters' list of default ports.
inline constexpr uint16_t kDefaultExporterPort = 10177;
inline constexpr std::chrono::seconds kPageReload{5};

class tExporter {
 public:
  tExporter(tSampler& sampler, tMetricsContext context)
      : sampler_(sampler), context_(std::move(context)) {}

  // The metrics after a refresh, with the time the refresh took.
  std::string scrape();
  tHttpReply answer(std::string_view path);

 private:
  tSampler& sampler_;
  const tMetricsContext context_;
};

}  // namespace kqvexilbdu::tool::watch
