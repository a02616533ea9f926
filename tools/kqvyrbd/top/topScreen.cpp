#include "tools/kqvyrbd/top/topScreen.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/output/textWidth.h"
#include "tools/kqvyrbd/top/sparkline.h"

namespace kqvexilbdu::tool {
namespace {

constexpr size_t kLabelWidth = 15;
constexpr size_t kValueWidth = 12;
// "  " + label + three values, each after a space, then two spaces before the history.
constexpr size_t kHistoryColumn = 2 + kLabelWidth + 3 * (1 + kValueWidth) + 2;
// The history keeps at least this much room when notes would take it.
constexpr size_t kMinimumHistory = 8;
// Below this a screen shows only a request for a larger terminal.
constexpr size_t kMinimumColumns = 20;
constexpr size_t kMinimumRows = 3;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to `width` characters, its last one the ellipsis when something was cut.
std::string fitted(const std::string& text, size_t width, const tGlyphs& glyphs) {
  if (displayWidth(text) <= width) return text;
  if (width == 0) return {};
  size_t kept = 0;
  size_t at = 0;
  while (at < text.size() && kept < width - 1) {
    ++at;
    while (at < text.size() && isContinuation(text[at])) ++at;
    ++kept;
  }
  return text.substr(0, at) + glyphs.ellipsis;
}

std::string padLeft(const std::string& text, size_t width) {
  const size_t shown = displayWidth(text);
  return shown >= width ? text : std::string(width - shown, ' ') + text;
}

std::string padRight(const std::string& text, size_t width) {
  const size_t shown = displayWidth(text);
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

// `left` and `right` on one line of `width`, `right` at its end when both fit.
std::string spread(const std::string& left, const std::string& right, size_t width,
                   const tGlyphs& glyphs) {
  const size_t used = displayWidth(left) + displayWidth(right);
  if (right.empty() || used + 1 > width) return fitted(left, width, glyphs);
  return left + std::string(width - used, ' ') + right;
}

std::string valueText(eSensor sensor, const std::optional<double>& value, const tGlyphs& glyphs) {
  if (!value) return glyphs.none;
  switch (sensor) {
    case eSensor::kTemperature:
      return tValue::real(*value, 3, glyphs.degrees).toText();
    case eSensor::kPower:
      return tValue::real(*value, 3, "W").toText();
    case eSensor::kFrequency:
      break;
  }
  return tValue::real(*value / 1e6, 3, "MHz").toText();
}

// What the row says beside its history: the status of the current reading when it was not
// a plain success, or a counter that sees no clock.
std::string noteOf(const tTopSeries& series) {
  if (series.history.empty()) return "not read yet";
  const int32_t status = series.history.back().status;
  if (status != 0) return std::to_string(status) + " " + describeStatus(status).name;
  if (series.source.sensor == eSensor::kFrequency && !series.detected) return "not detected";
  return {};
}

// The note that every reading of a board shares (the warning of a thermal shutdown), which
// its heading says once instead of each row; empty when the rows differ.
std::string sharedNote(const tTopBoard& board) {
  if (board.series.size() < 2) return {};
  const std::string first = noteOf(board.series.front());
  for (const tTopSeries& series : board.series) {
    if (noteOf(series) != first) return {};
  }
  return first;
}

// The note of a row: none on a board that is not there (its heading says why), nor one
// that the heading gives for every row.
std::string rowNote(const tTopBoard& board, const tTopSeries& series) {
  if (!board.present || !sharedNote(board).empty()) return {};
  return noteOf(series);
}

std::string healthText(const tTopBoard& board) {
  if (!board.present) {
    const std::string why = board.goneStatus == 0 ? ""
                                                  : " (" + std::to_string(board.goneStatus) + " " +
                                                        describeStatus(board.goneStatus).name + ")";
    if (board.lastSeen.empty()) return "NOT FOUND" + why;
    return "GONE since " + board.lastSeen + why;
  }
  const tTopHealth& health = board.health;
  std::string text;
  if (health.thermalShutdown.value_or(false)) text = "THERMAL SHUTDOWN";
  if (health.sensorFaults.value_or(0) != 0) {
    char faults[40];
    std::snprintf(faults, sizeof faults, "SENSOR FAULTS 0x%08X", *health.sensorFaults);
    text += (text.empty() ? "" : ", ") + std::string(faults);
  }
  if (!text.empty()) return text;
  if (!health.thermalShutdown || !health.sensorFaults) return "health not known";
  return "healthy";
}

std::string boardHeading(const tTopBoard& board, const tGlyphs& glyphs) {
  std::string heading = "RIN " + std::to_string(board.rin);
  if (board.serialNumber)
    heading += "   serial " + tValue::identifier(*board.serialNumber).toText();
  heading += "   " + healthText(board);
  if (board.present && board.health.shutdownThreshold) {
    heading +=
        "   shutdown at " + std::to_string(*board.health.shutdownThreshold) + " " + glyphs.degrees;
  }
  if (board.present) {
    if (const std::string shared = sharedNote(board); !shared.empty()) {
      heading += "   every reading: " + shared;
    }
  }
  return heading;
}

size_t blockHeight(const tTopBoard& board) { return 2 + board.series.size(); }

class tScreenWriter {
 public:
  tScreenWriter(const tTopView& view, tTerminalSize size)
      : glyphs_(glyphsFor(view.utf8)), size_(size), limit_(size.rows) {}

  // Lines added past `rows` lines in all are dropped, until the limit is raised again.
  void limitTo(size_t rows) { limit_ = std::min(rows, size_.rows); }
  void add(const std::string& text) {
    if (lines_.size() < limit_) lines_.push_back(fitted(text, size_.columns, glyphs_));
  }
  // Blank lines up to `rows` lines in all.
  void fillTo(size_t rows) {
    while (lines_.size() < std::min(rows, size_.rows)) lines_.emplace_back();
  }
  size_t count() const noexcept { return lines_.size(); }
  std::vector<std::string> take() { return std::move(lines_); }

  void board(const tTopBoard& board, size_t historyWidth, size_t noteWidth) {
    add(boardHeading(board, glyphs_));
    add(padRight("  reading", 2 + kLabelWidth) + " " + padLeft("now", kValueWidth) + " " +
        padLeft("min", kValueWidth) + " " + padLeft("max", kValueWidth) +
        (historyWidth > 0 ? "  history" : ""));
    for (const tTopSeries& series : board.series) {
      const eSensor sensor = series.source.sensor;
      // A board that is gone has no current reading, whatever it answered last.
      static const std::optional<double> kNotRead;
      const std::optional<double>& now =
          series.history.empty() || !board.present ? kNotRead : series.history.back().value;
      std::string line = "  " + padRight(series.label, kLabelWidth) + " " +
                         padLeft(valueText(sensor, now, glyphs_), kValueWidth) + " " +
                         padLeft(valueText(sensor, series.minimum, glyphs_), kValueWidth) + " " +
                         padLeft(valueText(sensor, series.maximum, glyphs_), kValueWidth);
      if (historyWidth > 0) line += "  " + sparkline(series.history, historyWidth, glyphs_);
      const std::string note = rowNote(board, series);
      if (!note.empty() && noteWidth > 0) line += " " + note;
      add(line);
    }
  }

 private:
  const tGlyphs& glyphs_;
  tTerminalSize size_;
  size_t limit_;
  std::vector<std::string> lines_;
};

}  // namespace

std::string timeOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  char text[16] = {};
  // The tool has no other thread that asks for the local time.
  if (const std::tm* local = std::localtime(&seconds)) {
    std::strftime(text, sizeof text, "%H:%M:%S", local);
  }
  return text;
}

tTopFrame drawTopScreen(const tTopSnapshot& snapshot, const tTopView& view, tTerminalSize size) {
  tTopFrame frame;
  tScreenWriter screen(view, size);
  const tGlyphs& glyphs = glyphsFor(view.utf8);
  if (size.columns < kMinimumColumns || size.rows < kMinimumRows) {
    screen.add("kqvyrbd top: enlarge the terminal (q quits)");
    screen.fillTo(size.rows);
    frame.lines = screen.take();
    return frame;
  }

  // Boards are never split across pages: as many whole blocks as the body holds, with a
  // blank line between them, and at least one (cut at the bottom when it does not fit).
  const std::vector<tTopBoard>& boards = snapshot.boards;
  const size_t bodyRows = size.rows - 2;
  size_t tallest = 1;
  for (const tTopBoard& board : boards) tallest = std::max(tallest, blockHeight(board));
  const size_t perPage = std::max<size_t>(1, (bodyRows + 1) / (tallest + 1));
  frame.pageCount = std::max<size_t>(1, (boards.size() + perPage - 1) / perPage);
  frame.page = std::min(view.page, frame.pageCount - 1);
  const size_t first = frame.page * perPage;
  const size_t last = std::min(boards.size(), first + perPage);

  // Notes (a status, "not detected") go after the histories, which all start and end in
  // the same columns, so the widest note on the page sets the room that the histories
  // leave.
  size_t noteWidth = 0;
  for (size_t index = first; index < last; ++index) {
    for (const tTopSeries& series : boards[index].series) {
      const size_t width = displayWidth(rowNote(boards[index], series));
      if (width > 0) noteWidth = std::max(noteWidth, width + 1);
    }
  }
  const size_t room = size.columns > kHistoryColumn ? size.columns - kHistoryColumn : 0;
  const size_t historyWidth =
      room >= noteWidth + kMinimumHistory ? room - noteWidth : std::min(room, kMinimumHistory);

  std::string title = "kqvyrbd top   " + std::to_string(boards.size()) +
                      (boards.size() == 1 ? " board" : " boards") + "   every " +
                      std::to_string(view.interval.count()) + " ms";
  if (!view.clock.empty()) title += "   " + view.clock;
  const std::string pages = frame.pageCount > 1 ? "page " + std::to_string(frame.page + 1) + "/" +
                                                      std::to_string(frame.pageCount)
                                                : "";
  screen.add(spread(title, pages, size.columns, glyphs));

  screen.limitTo(size.rows - 1);  // the last row is the keys'
  if (boards.empty()) screen.add("no boards found");
  for (size_t index = first; index < last; ++index) {
    if (index != first) screen.add("");
    screen.board(boards[index], historyWidth, noteWidth);
  }
  screen.fillTo(size.rows - 1);
  screen.limitTo(size.rows);
  std::string keys = "q quit   +/- interval";
  if (frame.pageCount > 1) keys += "   n/p page";
  screen.add(keys);
  frame.lines = screen.take();
  return frame;
}

}  // namespace kqvexilbdu::tool
