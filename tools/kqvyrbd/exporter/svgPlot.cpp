#include "tools/kqvyrbd/exporter/svgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kqvexilbdu::tool::watch {
namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 200;
constexpr int kLeft = 60;  // room for the value labels
constexpr int kRight = 12;
constexpr int kTop = 28;  // room for the title and legend
constexpr int kBottom = 24;
constexpr double kMinPointSpacing = 0.25;
constexpr const char* kColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd"};

// One decimal is finer than a pixel.
std::string fixed(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

struct tScale {
  double low;
  double high;

  static tScale of(const std::vector<const tSeriesSnapshot*>& lines,
                   std::optional<double> threshold, bool neverNegative) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const tSeriesSnapshot* line : lines) {
      if (const auto min = line->minimum()) low = std::min(low, *min);
      if (const auto max = line->maximum()) high = std::max(high, *max);
    }
    if (threshold && low <= high) {
      low = std::min(low, *threshold);
      high = std::max(high, *threshold);
    }
    if (!(low <= high)) return {0.0, 1.0};  // nothing to draw
    const double margin = std::max((high - low) * 0.1, 0.5);
    // A power or a count below 0 is no value the data can take.
    const double bottom = neverNegative && low >= 0.0 ? std::max(0.0, low - margin) : low - margin;
    return {bottom, high + margin};
  }

  double y(double value) const {
    return kTop + (high - value) / (high - low) * (kHeight - kTop - kBottom);
  }
};

std::string polylines(const tSeriesSnapshot& line, const tScale& scale, int64_t from, int64_t to,
                      const char* colour) {
  std::string out;
  std::string points;
  auto flush = [&] {
    if (!points.empty()) {
      out += "<polyline class=\"series\" fill=\"none\" stroke-width=\"1.5\" stroke=\"";
      out += colour;
      out += "\" points=\"" + points + "\"/>\n";
    }
    points.clear();
  };
  const double span = static_cast<double>(std::max<int64_t>(to - from, 1));
  double lastX = -1.0;
  for (const tSample& sample : line.history) {
    if (!sample.hasValue()) {
      flush();  // a gap where the reading failed
      lastX = -1.0;
      continue;
    }
    const double x = kLeft + (sample.unixMs - from) / span * (kWidth - kLeft - kRight);
    // Samples closer than a quarter pixel add nothing to the line but bytes to the page
    // (at a short interval thousands of them lie in ten minutes).
    if (lastX >= 0 && x - lastX < kMinPointSpacing) continue;
    lastX = x;
    points += fixed(x) + "," + fixed(scale.y(sample.value)) + " ";
  }
  flush();
  return out;
}

}  // namespace

std::string svgPlot(eQuantity quantity, const std::vector<const tSeriesSnapshot*>& lines,
                    int64_t fromUnixMs, int64_t toUnixMs, std::optional<double> threshold) {
  const bool neverNegative = quantity == eQuantity::kPower || quantity == eQuantity::kFrequency;
  const tScale scale = tScale::of(lines, threshold, neverNegative);
  const std::string title = std::string(quantityName(quantity)) + " (" + quantityUnit(quantity) +
                            "), last " + std::to_string((toUnixMs - fromUnixMs) / 60000) +
                            " minutes";
  std::string svg = "<svg class=\"plot\" data-quantity=\"" + std::string(quantityName(quantity)) +
                    "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
                    "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " +
                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"" + title + "\">\n<title>" + title + "</title>\n";
  svg +=
      "<text x=\"" + std::to_string(kLeft) + "\" y=\"14\" font-size=\"12\">" + title + "</text>\n";
  // The frame, the extremes of the scale, and the time marks.
  const int plotBottom = kHeight - kBottom;
  svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
         std::to_string(kWidth - kLeft - kRight) + "\" height=\"" +
         std::to_string(plotBottom - kTop) + "\" fill=\"none\" stroke=\"#999\"/>\n";
  for (const double value : {scale.high, (scale.high + scale.low) / 2, scale.low}) {
    svg += "<text x=\"" + std::to_string(kLeft - 4) + "\" y=\"" + fixed(scale.y(value) + 4) +
           "\" font-size=\"10\" text-anchor=\"end\">" + fixed(value) + "</text>\n";
  }
  const int marks[] = {kLeft, (kLeft + kWidth - kRight) / 2, kWidth - kRight};
  const char* markNames[] = {"-10 min", "-5 min", "now"};
  for (int mark = 0; mark < 3; ++mark) {
    svg += "<text x=\"" + std::to_string(marks[mark]) + "\" y=\"" + std::to_string(kHeight - 8) +
           "\" font-size=\"10\" text-anchor=\"middle\">" + markNames[mark] + "</text>\n";
  }
  if (threshold) {
    const std::string y = fixed(scale.y(*threshold));
    svg += "<line class=\"threshold\" data-value=\"" + fixed(*threshold) + "\" x1=\"" +
           std::to_string(kLeft) + "\" x2=\"" + std::to_string(kWidth - kRight) + "\" y1=\"" + y +
           "\" y2=\"" + y + "\" stroke=\"#c00\" stroke-width=\"1\" stroke-dasharray=\"6 4\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft + 4) + "\" y=\"" + fixed(scale.y(*threshold) - 3) +
           "\" font-size=\"10\" fill=\"#c00\">shutdown at " + fixed(*threshold) + "</text>\n";
  }
  for (size_t index = 0; index < lines.size(); ++index) {
    const char* colour = kColours[index % std::size(kColours)];
    svg += polylines(*lines[index], scale, fromUnixMs, toUnixMs, colour);
    svg += "<text x=\"" +
           std::to_string(kWidth - kRight - 70 * static_cast<int>(lines.size() - index)) +
           "\" y=\"14\" font-size=\"11\" fill=\"" + colour + "\">channel " +
           std::to_string(lines[index]->channel) + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace kqvexilbdu::tool::watch
