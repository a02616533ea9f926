#include "tools/kqvyrbd/exporter/statusPage.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/exporter/metricsText.h"
#include "tools/kqvyrbd/exporter/svgPlot.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool::watch {
namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fafafa}"
    "section{background:#fff;border:1px solid #ddd;border-radius:6px;padding:1em;margin:0 0 1.5em}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin:0 0 .5em}"
    "table{border-collapse:collapse;margin:.5em 0}td,th{padding:2px 10px;text-align:right}"
    "th{background:#eee}td:first-child,th:first-child{text-align:left}"
    ".plots{display:flex;flex-wrap:wrap;gap:1em}.gone{color:#b00}.failed{color:#b00}"
    "svg.plot{background:#fff;border:1px solid #ccc}"
    ".state{display:inline-block;padding:1px 8px;border-radius:4px;margin-left:.5em;"
    "font-size:.9em}"
    ".state-healthy{border-left:6px solid #2a2}.state-healthy .state{background:#e3f5e3}"
    ".state-near{border-left:6px solid #d90;background:#fff8e6}"
    ".state-near .state{background:#fc6;color:#000}"
    ".state-shutdown,.state-faults,.state-above,.state-gone{border-left:6px solid #c00;"
    "background:#fff0f0}"
    ".state-shutdown .state,.state-faults .state,.state-above .state,.state-gone .state{"
    "background:#c00;color:#fff;font-weight:bold}";

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string number(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

bool perChannel(eQuantity quantity) {
  return quantity == eQuantity::kTemperature || quantity == eQuantity::kPower ||
         quantity == eQuantity::kFrequency || quantity == eQuantity::kClockDetected;
}

// "temperature 0 (FPGA die)": the channel's name where the simulated board's model has one.
std::string rowLabel(const tSeriesSnapshot& series, bool simulated) {
  std::string label = quantityName(series.quantity);
  if (!perChannel(series.quantity)) return label;
  label.append(" ").append(std::to_string(series.channel));
  const char* title = simulated ? simulatedChannelTitle(series.quantity, series.channel) : "";
  if (*title != '\0') label.append(" (").append(title).append(")");
  return label;
}

// A value as the table shows it: flags as yes or no, the fault bits by name.
std::string shown(double value, eQuantity quantity) {
  switch (quantity) {
    case eQuantity::kThermalShutdown:
    case eQuantity::kClockDetected:
      return value != 0 ? "yes" : "no";
    case eQuantity::kSensorFaults:
      return escaped(sensorFaultText(static_cast<uint32_t>(value)));
    case eQuantity::kFrequency:
    case eQuantity::kShutdownThreshold:
      return number(value, 0);
    default:
      return number(value, 2);
  }
}

std::string cell(const std::optional<double>& value, eQuantity quantity) {
  return value ? shown(*value, quantity) : "&#8212;";
}

// One row of the values table: the latest value (or its failure), and the extremes of the
// plotted span.
void writeRow(std::string& page, const tSeriesSnapshot& series, bool simulated) {
  const tSample* latest = series.latest();
  std::optional<double> now;
  if (latest != nullptr && latest->hasValue()) now = latest->value;
  const bool extremes = perChannel(series.quantity);
  page.append("<tr><td>").append(escaped(rowLabel(series, simulated)));
  page.append("</td><td>").append(cell(now, series.quantity));
  page.append("</td><td>").append(extremes ? cell(series.minimum(), series.quantity) : "");
  page.append("</td><td>").append(extremes ? cell(series.maximum(), series.quantity) : "");
  page.append("</td><td>").append(escaped(quantityUnit(series.quantity))).append("</td><td");
  if (latest != nullptr && !latest->hasValue()) page.append(" class=\"failed\"");
  page.append(">");
  if (latest != nullptr) {
    page.append(std::to_string(latest->status)).append(" ");
    page.append(escaped(describeStatus(latest->status).name));
  }
  page.append("</td></tr>\n");
}

// The samples of the plotted span only, so that the table's extremes are those plotted.
tSeriesSnapshot recent(const tSeriesSnapshot& series, int64_t fromUnixMs) {
  tSeriesSnapshot out{series.quantity, series.channel, {}};
  for (const tSample& sample : series.history) {
    if (sample.unixMs >= fromUnixMs) out.history.push_back(sample);
  }
  return out;
}

std::optional<double> latestValue(const tBoardSnapshot& board, eQuantity quantity) {
  const tSeriesSnapshot* series = board.find(quantity);
  const tSample* latest = series != nullptr ? series->latest() : nullptr;
  if (!board.present || latest == nullptr || !latest->hasValue()) return std::nullopt;
  return latest->value;
}

struct tBoardState {
  const char* name;  // the class's and data-state's word
  std::string text;  // what the heading says
};

std::string degrees(double value) { return number(value, 1) + " &#176;C"; }

tBoardState stateOf(const tBoardSnapshot& board) {
  if (!board.present) return {"gone", "NOT ANSWERING"};
  const auto shutdown = latestValue(board, eQuantity::kThermalShutdown);
  const auto faults = latestValue(board, eQuantity::kSensorFaults);
  const auto threshold = latestValue(board, eQuantity::kShutdownThreshold);
  if (shutdown.value_or(0) != 0) return {"shutdown", "THERMAL SHUTDOWN"};
  if (faults.value_or(0) != 0) {
    return {"faults", "SENSOR FAULTS: " + escaped(sensorFaultText(static_cast<uint32_t>(*faults)))};
  }
  std::optional<double> hottest;
  for (const tSeriesSnapshot& series : board.series) {
    const tSample* latest = series.latest();
    if (series.quantity != eQuantity::kTemperature || latest == nullptr || !latest->hasValue())
      continue;
    hottest = std::max(hottest.value_or(latest->value), latest->value);
  }
  if (hottest && threshold) {
    const std::string measured =
        ": hottest " + degrees(*hottest) + ", shutdown at " + degrees(*threshold);
    switch (thermalStanding(*hottest, *threshold)) {
      case eThermalStanding::kAtOrAboveThreshold:
        return {"above", "ABOVE THRESHOLD" + measured};
      case eThermalStanding::kNearThreshold:
        return {"near", "NEAR THRESHOLD" + measured};
      case eThermalStanding::kCool:
        break;
    }
  }
  if (!shutdown || !faults) return {"unknown", "health not known"};
  return {"healthy", "healthy"};
}

void writeBoard(std::string& page, const tBoardSnapshot& board, bool simulated, int64_t nowUnixMs) {
  const int64_t from = nowUnixMs - std::chrono::milliseconds(kPlotSpan).count();
  char serial[24];
  std::snprintf(serial, sizeof serial, "0x%016llX",
                static_cast<unsigned long long>(board.serialNumber));
  const tBoardState state = stateOf(board);
  page += "<section id=\"board-" + std::to_string(board.rin) + "\" class=\"board state-" +
          state.name + "\" data-state=\"" + state.name + "\"><h2>Board RIN " +
          std::to_string(board.rin) + (board.path.empty() ? "" : std::string(", serial ") + serial);
  page += " <span class=\"state\">" + state.text + "</span>";
  page += "</h2>\n";
  std::vector<tSeriesSnapshot> shown;
  for (const tSeriesSnapshot& series : board.series) {
    if (series.quantity == eQuantity::kClockDetected) continue;
    shown.push_back(recent(series, from));
  }
  page += "<div class=\"plots\">\n";
  for (const eQuantity quantity : {eQuantity::kTemperature, eQuantity::kPower}) {
    std::vector<const tSeriesSnapshot*> lines;
    for (const tSeriesSnapshot& series : shown) {
      if (series.quantity == quantity) lines.push_back(&series);
    }
    const auto threshold = quantity == eQuantity::kTemperature
                               ? latestValue(board, eQuantity::kShutdownThreshold)
                               : std::nullopt;
    page += svgPlot(quantity, lines, from, nowUnixMs, threshold);
  }
  page +=
      "</div>\n<table><tr><th>reading</th><th>now</th><th>min</th><th>max</th><th>unit</th>"
      "<th>status</th></tr>\n";
  for (const tSeriesSnapshot& series : shown) writeRow(page, series, simulated);
  page += "</table></section>\n";
}

}  // namespace

std::string statusPage(const tSnapshot& snapshot, bool simulated, int64_t nowUnixMs,
                       std::chrono::seconds reload) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(reload.count()) + "\">";
  page += "<title>kqvyrbd exporter</title><style>";
  page += kStyle;
  page +=
      "</style></head><body>\n<h1>kqvyrbd exporter: " + std::to_string(snapshot.presentBoards()) +
      " of " + std::to_string(snapshot.boards.size()) + " boards answering</h1>\n";
  page += "<p>The last ten minutes, sampled every sweep; this page reloads every " +
          std::to_string(reload.count()) +
          " s. Metrics for Prometheus: <a href=\"/metrics\">/metrics</a>.</p>\n";
  for (const tBoardSnapshot& board : snapshot.boards) writeBoard(page, board, simulated, nowUnixMs);
  if (snapshot.boards.empty()) page += "<p>No boards found.</p>\n";
  page += "</body></html>\n";
  return page;
}

}  // namespace kqvexilbdu::tool::watch
