// The screen of `top` as lines of text, drawn from a snapshot of the boards for a terminal
// of a given size: a title line, the boards of the current page, one block each, and a
// line of keys at the bottom. Nothing here touches the terminal (platform/fullScreen.h does).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/top/topSnapshot.h"

namespace kqvexilbdu::tool {

// A block of one board per board (kFull), or one line per board (kCompact); kAuto is the
// block view while every board fits on one page, else the compact one.
enum class eTopLayout { kAuto, kFull, kCompact };

// What the person watching chose, and what the title shows.
struct tTopView {
  std::chrono::milliseconds interval{1000};
  size_t page = 0;    // the page asked for; a page past the last shows the last
  std::string clock;  // the time of day of the snapshot, "21:04:05"
  bool utf8 = true;   // false: plain ASCII
  eTopLayout layout = eTopLayout::kAuto;
  bool help = false;  // the keys explained, over the boards
};

// How a row wants to be seen when the terminal shows colours: a board's heading by its
// health, a reading's row when it failed or is near the shutdown threshold.
enum class eTopTone : uint8_t { kPlain, kGood, kNear, kBad };

struct tTopFrame {
  // Exactly one line per row, none wider than the terminal (in characters).
  std::vector<std::string> lines;
  std::vector<eTopTone> tones;  // one per line
  size_t page = 0;              // the page shown
  size_t pageCount = 1;
  bool compact = false;  // the layout drawn
};

tTopFrame drawTopScreen(const tTopSnapshot& snapshot, const tTopView& view, tTerminalSize size);

// The frame's lines with their tones as colours (SGR sequences), for a terminal that shows
// them.
std::vector<std::string> colouredLines(const tTopFrame& frame);

// "21:04:05": the local time of day of `when`, as the title and a gone board show it.
std::string timeOfDay(std::chrono::system_clock::time_point when);

}  // namespace kqvexilbdu::tool
