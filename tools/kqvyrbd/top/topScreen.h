// The screen of `top` as lines of text, drawn from a snapshot of the boards for a terminal
// of a given size: a title line, the boards of the current page, one block each, and a
// line of keys at the bottom. Nothing here touches the terminal (platform/fullScreen.h does).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/top/topSnapshot.h"

namespace kqvexilbdu::tool {

// What the person watching chose, and what the title shows.
struct tTopView {
  std::chrono::milliseconds interval{1000};
  size_t page = 0;    // the page asked for; a page past the last shows the last
  std::string clock;  // the time of day of the snapshot, "21:04:05"
  bool utf8 = true;   // false: plain ASCII
};

struct tTopFrame {
  // Exactly one line per row, none wider than the terminal (in characters).
  std::vector<std::string> lines;
  size_t page = 0;  // the page shown
  size_t pageCount = 1;
};

tTopFrame drawTopScreen(const tTopSnapshot& snapshot, const tTopView& view, tTerminalSize size);

// "21:04:05": the local time of day of `when`, as the title and a gone board show it.
std::string timeOfDay(std::chrono::system_clock::time_point when);

}  // namespace kqvexilbdu::tool
