#include "tools/kqvyrbd/top/topControls.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tools/kqvyrbd/output/textWidth.h"

namespace kqvexilbdu::tool {
namespace {

using std::chrono::milliseconds;

constexpr std::array<milliseconds, 9> kSteps = {
    milliseconds(100),   milliseconds(200),   milliseconds(500),
    milliseconds(1000),  milliseconds(2000),  milliseconds(5000),
    milliseconds(10000), milliseconds(30000), milliseconds(60000)};

// An escape sequence that starts at `typed[at]` (ESC): CSI "ESC [ parameters final" or
// SS3 "ESC O final". Returns the key it stands for, if one of ours, and moves `at` past it.
std::optional<eTopKey> escapeSequence(std::string_view typed, size_t& at) {
  ++at;  // ESC
  if (at >= typed.size()) return std::nullopt;
  const char introducer = typed[at++];
  if (introducer != '[' && introducer != 'O') return std::nullopt;  // Alt+key: skipped
  const size_t start = at;
  while (at < typed.size() && (typed[at] < 0x40 || typed[at] > 0x7E)) ++at;
  if (at >= typed.size()) return std::nullopt;
  const std::string_view body = typed.substr(start, at - start + 1);
  ++at;
  if (body == "C" || body == "6~") return eTopKey::kNextPage;      // right, Page Down
  if (body == "D" || body == "5~") return eTopKey::kPreviousPage;  // left, Page Up
  return std::nullopt;
}

// Columns a row takes on the terminal: its characters less the SGR sequences that colour
// them.
size_t visibleWidth(std::string_view row) {
  size_t width = 0;
  for (size_t at = 0; at < row.size();) {
    if (row[at] == '\033') {
      const size_t end = row.find('m', at);
      if (end == std::string_view::npos) break;
      at = end + 1;
      continue;
    }
    const size_t next = row.find('\033', at);
    width += displayWidth(row.substr(at, next == std::string_view::npos ? next : next - at));
    at = next == std::string_view::npos ? row.size() : next;
  }
  return width;
}

}  // namespace

std::vector<eTopKey> decodeKeys(std::string_view typed) {
  std::vector<eTopKey> keys;
  size_t at = 0;
  while (at < typed.size()) {
    const char c = typed[at];
    if (c == '\033') {
      if (const auto key = escapeSequence(typed, at)) keys.push_back(*key);
      continue;
    }
    ++at;
    switch (c) {
      case 'q':
      case 'Q':
      case '\003':  // Ctrl+C, a key like any other while the terminal is raw
        keys.push_back(eTopKey::kQuit);
        break;
      case 'n':
      case 'N':
      case ' ':
        keys.push_back(eTopKey::kNextPage);
        break;
      case 'p':
      case 'P':
        keys.push_back(eTopKey::kPreviousPage);
        break;
      case '+':
      case '=':
        keys.push_back(eTopKey::kLonger);
        break;
      case '-':
      case '_':
        keys.push_back(eTopKey::kShorter);
        break;
      case '\032':  // Ctrl+Z
        keys.push_back(eTopKey::kSuspend);
        break;
      case 'c':
      case 'C':
        keys.push_back(eTopKey::kLayout);
        break;
      case 'h':
      case 'H':
      case '?':
        keys.push_back(eTopKey::kHelp);
        break;
      default:
        break;
    }
  }
  return keys;
}

milliseconds steppedInterval(milliseconds current, bool longer) {
  if (longer) {
    const auto next = std::upper_bound(kSteps.begin(), kSteps.end(), current);
    return next == kSteps.end() ? current : *next;
  }
  const auto next = std::lower_bound(kSteps.begin(), kSteps.end(), current);
  return next == kSteps.begin() ? current : *(next - 1);
}

std::string screenUpdate(const std::vector<std::string>& shown,
                         const std::vector<std::string>& next, size_t columns) {
  const bool whole = shown.size() != next.size();
  std::string bytes = whole ? "\033[H\033[2J" : "";
  for (size_t row = 0; row < next.size(); ++row) {
    if (!whole && shown[row] == next[row]) continue;
    bytes += "\033[" + std::to_string(row + 1) + ";1H" + next[row];
    // The rest of the row is cleared, unless the row is full: without line wrap the cursor
    // then stays on the last character, which the clearing would take too.
    if (visibleWidth(next[row]) < columns) bytes += "\033[K";
  }
  return bytes;
}

}  // namespace kqvexilbdu::tool
