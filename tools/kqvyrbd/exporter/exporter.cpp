#include "tools/kqvyrbd/exporter/exporter.h"

#include "tools/kqvyrbd/exporter/metricsText.h"
#include "tools/kqvyrbd/exporter/statusPage.h"

namespace kqvexilbdu::tool::watch {

std::string tExporter::scrape() {
  const auto start = std::chrono::steady_clock::now();
  sampler_.refresh();
  tSnapshot snapshot = sampler_.snapshot();
  return metricsText(snapshot, std::chrono::steady_clock::now() - start, context_);
}

tHttpReply tExporter::answer(std::string_view path) {
  if (path == "/metrics") return {200, kMetricsContentType, scrape()};
  if (path == "/") {
    sampler_.refresh();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return {200, kPageContentType,
            statusPage(sampler_.snapshot(eHistory::kWhole), context_.simulatedBoards,
                       std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                       kPageReload)};
  }
  return {404, "text/plain; charset=utf-8", "Not found: the metrics are at /metrics.\n"};
}

}  // namespace kqvexilbdu::tool::watch
