// The running view of `top`: samples when the interval has passed, draws the screen, and
// answers keys, resizes and interrupts until it is asked to end.
#pragma once

#include <chrono>
#include <cstdint>

#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/top/topSnapshot.h"

namespace kqvexilbdu::tool {

struct tTopRun {
  uint64_t samples = 0;
  int32_t worstStatus = 0;   // of the readings and boards seen (mergeStatus)
  bool interrupted = false;  // ended by a signal (or the console's Ctrl+Break), not a key
};

// `colour`: the terminal shows colours and the person did not ask for none (topColour).
tTopRun runTopView(iTopSource& source, tFullScreen& screen, std::chrono::milliseconds interval,
                   bool utf8, bool colour);

// Whether to colour: not with NO_COLOR set to anything but empty (no-color.org), nor on a
// terminal that TERM says shows none (unset, "dumb").
bool topColour(const char* noColor, const char* term);

}  // namespace kqvexilbdu::tool
