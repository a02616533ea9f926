// What `top` does with what it is given: the keys typed at it, the steps of its interval,
// and the bytes that bring the terminal from the frame it shows to the next one.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

enum class eTopKey {
  kQuit,          // q, Q, Ctrl+C
  kNextPage,      // n, space, Page Down, right arrow
  kPreviousPage,  // p, Page Up, left arrow
  kLonger,        // + (or =, the same key without shift): a longer interval
  kShorter,       // -
  kSuspend,       // Ctrl+Z: stop as a shell's job, until it is continued
  kLayout,        // c: one line per board, or a block per board
  kHelp,          // h, ?: the keys explained (any key closes them)
};

// The keys in bytes read from the terminal; other keys and escape sequences are skipped.
std::vector<eTopKey> decodeKeys(std::string_view typed);

inline constexpr std::chrono::milliseconds kTopMinimumInterval{100};
inline constexpr std::chrono::milliseconds kTopMaximumInterval{3600 * 1000};

// The interval after one step up (longer) or down from `current`, along 100, 200, 500 ms,
// 1, 2, 5, 10, 30, 60 s; an interval between steps goes to the next step in that
// direction, and the ends stay where they are.
std::chrono::milliseconds steppedInterval(std::chrono::milliseconds current, bool longer);

// The bytes that change a terminal of `columns` showing `shown` into `next`, row by row:
// the rows that differ, each redrawn whole (colour sequences in a row take no column); with `shown`
// empty (the first frame, after a resize), the screen is cleared and every row drawn.
std::string screenUpdate(const std::vector<std::string>& shown,
                         const std::vector<std::string>& next, size_t columns);

}  // namespace kqvexilbdu::tool
