// One plot of the page: the series of one quantity (every channel) over a span of time, as
// inline SVG. A failed reading breaks its line: it is a gap, never a drop to 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool::watch {

// The value axis spans the values plotted (and `threshold`, drawn as a dashed line, when
// given), with a little room either side; a power or a frequency axis never goes below 0.
std::string svgPlot(eQuantity quantity, const std::vector<const tSeriesSnapshot*>& lines,
                    int64_t fromUnixMs, int64_t toUnixMs,
                    std::optional<double> threshold = std::nullopt);

}  // namespace kqvexilbdu::tool::watch
