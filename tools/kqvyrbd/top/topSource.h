// Where `top` gets its snapshots: the process's sampler (sampler.h), which reads the boards
// at most once per interval and keeps ten minutes of history per reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/kqvyrbd/top/topSnapshot.h"
#include "tools/kqvyrbd/watch/sampler.h"

namespace kqvexilbdu::tool {

class tCommandContext;

// What `top` draws of what the sampler has kept: the sensor readings with their history,
// the health from the board's registers, and a gone board with the call that missed it and
// the time it last answered.
tTopSnapshot topSnapshotOf(const watch::tSnapshot& sampled);

// The boards with these RINs, in this order, or every board when `rins` is empty; a board
// named that is not there is shown as not found.
std::unique_ptr<iTopSource> makeTopSource(tCommandContext& context, std::vector<uint32_t> rins,
                                          std::chrono::milliseconds interval);

}  // namespace kqvexilbdu::tool
