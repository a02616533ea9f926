#include "tools/kqvyrbd/top/topScreen.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tools/kqvyrbd/board/boardHealth.h"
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

// A status as a note, at one of three lengths, so that a narrow terminal shortens every
// note by the same rule instead of cutting some: "-410011 kVyrStatusFrequencyOutOfRange",
// then without the prefix that every name of its kind shares ("-410011
// FrequencyOutOfRange"), then the code alone.
enum class eNoteLength { kFull, kShort, kCode };
constexpr eNoteLength kNoteLengths[] = {eNoteLength::kFull, eNoteLength::kShort,
                                        eNoteLength::kCode};

std::string statusNote(int32_t status, eNoteLength length) {
  const std::string code = statusCodeText(status);
  if (length == eNoteLength::kCode) return code;
  std::string_view name = describeStatus(status).name;
  if (length == eNoteLength::kShort) {
    // "kVyrStatus…", "kDriverStatus…": the k, a word and "Status" are the prefix.
    const size_t prefix = name.find("Status");
    if (name.starts_with('k') && prefix != std::string_view::npos && prefix + 6 < name.size()) {
      name.remove_prefix(prefix + 6);
    }
  }
  return code + " " + std::string(name);
}

// What the row says beside its history: the status of the current reading when it was not
// a plain success, or a counter that sees no clock.
std::string noteOf(const tTopSeries& series, eNoteLength length) {
  if (series.history.empty()) return "not read yet";
  const int32_t status = series.history.back().status;
  if (status != 0) return statusNote(status, length);
  if (series.source.sensor == eSensor::kFrequency && !series.detected) return "not detected";
  return {};
}

// The note that every reading of a board shares (the warning of a thermal shutdown), which
// its heading says once instead of each row; empty when the rows differ.
std::string sharedNote(const tTopBoard& board, eNoteLength length) {
  if (board.series.size() < 2) return {};
  const std::string first = noteOf(board.series.front(), length);
  for (const tTopSeries& series : board.series) {
    if (noteOf(series, length) != first) return {};
  }
  return first;
}

// The note of a row: none on a board that is not there (its heading says why), nor one
// that the heading gives for every row.
std::string rowNote(const tTopBoard& board, const tTopSeries& series, eNoteLength length) {
  if (!board.present || !sharedNote(board, length).empty()) return {};
  return noteOf(series, length);
}

// The current reading of a row: none on a board that is gone, whatever it answered last;
// the driver's value with a reading out of range.
std::optional<double> currentReading(const tTopBoard& board, const tTopSeries& series) {
  if (series.history.empty() || !board.present) return std::nullopt;
  const tTopPoint& latest = series.history.back();
  return latest.value ? latest.value : latest.outOfRange;
}

std::optional<double> hottestOf(const tTopBoard& board) {
  std::optional<double> hottest;
  for (const tTopSeries& series : board.series) {
    if (series.source.sensor != eSensor::kTemperature) continue;
    if (const auto now = currentReading(board, series)) {
      hottest = std::max(hottest.value_or(*now), *now);
    }
  }
  return hottest;
}

std::optional<eThermalStanding> standingOf(const tTopBoard& board) {
  const auto hottest = hottestOf(board);
  if (!board.present || !hottest || !board.health.shutdownThreshold) return std::nullopt;
  return thermalStanding(*hottest, *board.health.shutdownThreshold);
}

struct tHealth {
  std::string text;   // "healthy", "THERMAL SHUTDOWN, SENSOR FAULTS: counter 0 lost"
  std::string brief;  // one state for the compact view
  eTopTone tone = eTopTone::kPlain;
};

tHealth healthOf(const tTopBoard& board) {
  if (!board.present) {
    const std::string why =
        board.goneStatus == 0 ? "" : " (" + statusNote(board.goneStatus, eNoteLength::kFull) + ")";
    if (board.lastSeen.empty()) return {"NOT FOUND" + why, "NOT FOUND", eTopTone::kBad};
    return {"GONE since " + board.lastSeen + why, "GONE since " + board.lastSeen, eTopTone::kBad};
  }
  const tTopHealth& health = board.health;
  tHealth shown{"", "", eTopTone::kBad};
  auto add = [&shown](const std::string& text, const char* brief) {
    shown.text += (shown.text.empty() ? "" : ", ") + text;
    if (shown.brief.empty()) shown.brief = brief;
  };
  if (health.thermalShutdown.value_or(false)) add("THERMAL SHUTDOWN", "THERMAL SHUTDOWN");
  if (health.sensorFaults.value_or(0) != 0) {
    add("SENSOR FAULTS: " + sensorFaultText(*health.sensorFaults), "SENSOR FAULTS");
  }
  const auto standing = standingOf(board);
  // A board in shutdown is there because of it: the shutdown says it.
  if (standing == eThermalStanding::kAtOrAboveThreshold && !health.thermalShutdown.value_or(false))
    add("ABOVE THRESHOLD", "ABOVE THRESHOLD");
  if (!shown.text.empty()) return shown;
  if (standing == eThermalStanding::kNearThreshold) {
    return {"NEAR THRESHOLD", "NEAR THRESHOLD", eTopTone::kNear};
  }
  if (!health.thermalShutdown || !health.sensorFaults) {
    return {"health not known", "health not known", eTopTone::kPlain};
  }
  return {"healthy", "healthy", eTopTone::kGood};
}

eTopTone rowTone(const tTopBoard& board, const tTopSeries& series) {
  if (!board.present || series.history.empty()) return eTopTone::kPlain;
  if (series.history.back().status < 0) return eTopTone::kBad;
  if (series.source.sensor == eSensor::kTemperature && board.health.shutdownThreshold) {
    if (const auto now = currentReading(board, series)) {
      switch (thermalStanding(*now, *board.health.shutdownThreshold)) {
        case eThermalStanding::kAtOrAboveThreshold:
          return eTopTone::kBad;
        case eThermalStanding::kNearThreshold:
          return eTopTone::kNear;
        case eThermalStanding::kCool:
          break;
      }
    }
  }
  return eTopTone::kPlain;
}

std::string boardHeading(const tTopBoard& board, const tGlyphs& glyphs, eNoteLength length) {
  std::string heading = "RIN " + std::to_string(board.rin);
  if (board.serialNumber)
    heading += "   serial " + tValue::identifier(*board.serialNumber).toText();
  heading += "   " + healthOf(board).text;
  if (board.present && board.health.shutdownThreshold) {
    heading +=
        "   shutdown at " + std::to_string(*board.health.shutdownThreshold) + " " + glyphs.degrees;
  }
  if (board.present) {
    if (const std::string shared = sharedNote(board, length); !shared.empty()) {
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
  void add(const std::string& text, eTopTone tone = eTopTone::kPlain) {
    if (frame_.lines.size() >= limit_) return;
    frame_.lines.push_back(fitted(text, size_.columns, glyphs_));
    frame_.tones.push_back(tone);
  }
  // Blank lines up to `rows` lines in all.
  void fillTo(size_t rows) {
    while (frame_.lines.size() < std::min(rows, size_.rows)) add("");
  }
  tTopFrame& frame() noexcept { return frame_; }

  // The shortest length of notes at which `widest(length)` fits in `room`, else the code.
  template <typename tWidest>
  static eNoteLength lengthFitting(size_t room, tWidest widest) {
    for (const eNoteLength length : kNoteLengths) {
      if (widest(length) <= room) return length;
    }
    return eNoteLength::kCode;
  }

  void board(const tTopBoard& board, size_t historyWidth, size_t noteWidth, eNoteLength length) {
    const eNoteLength headingLength = lengthFitting(size_.columns, [&](eNoteLength fit) {
      return displayWidth(boardHeading(board, glyphs_, fit));
    });
    add(boardHeading(board, glyphs_, std::max(length, headingLength)), healthOf(board).tone);
    add(padRight("  reading", 2 + kLabelWidth) + " " + padLeft("now", kValueWidth) + " " +
        padLeft("min", kValueWidth) + " " + padLeft("max", kValueWidth) +
        (historyWidth > 0 ? "  history" : ""));
    for (const tTopSeries& series : board.series) {
      const eSensor sensor = series.source.sensor;
      std::string line =
          "  " + padRight(series.label, kLabelWidth) + " " +
          padLeft(valueText(sensor, currentReading(board, series), glyphs_), kValueWidth) + " " +
          padLeft(valueText(sensor, series.minimum, glyphs_), kValueWidth) + " " +
          padLeft(valueText(sensor, series.maximum, glyphs_), kValueWidth);
      if (historyWidth > 0) line += "  " + sparkline(series.history, historyWidth, glyphs_);
      const std::string note = rowNote(board, series, length);
      if (!note.empty() && noteWidth > 0) line += " " + note;
      add(line, rowTone(board, series));
    }
  }

  // One line a board: its state, its hottest temperature, its first power reading, the
  // clocks its counters see and how many of its readings failed.
  void compactHeading() {
    add(padRight("RIN", 6) + padRight("health", 22) + padLeft("hottest", 11) +
        padLeft("power 0", 11) + padLeft("clocks", 8) + padLeft("failing", 9));
  }
  void compactBoard(const tTopBoard& board) {
    const tHealth health = healthOf(board);
    std::optional<double> power;
    size_t counters = 0;
    size_t clocks = 0;
    size_t failing = 0;
    for (const tTopSeries& series : board.series) {
      const auto now = currentReading(board, series);
      if (series.source.sensor == eSensor::kPower && !power) power = now;
      if (series.source.sensor == eSensor::kFrequency) {
        ++counters;
        if (now && series.detected) ++clocks;
      }
      if (board.present && !series.history.empty() && series.history.back().status < 0) ++failing;
    }
    const bool present = board.present;
    add(padRight("RIN " + std::to_string(board.rin), 6) + padRight(" " + health.brief, 22) +
            padLeft(valueText(eSensor::kTemperature, hottestOf(board), glyphs_), 11) +
            padLeft(valueText(eSensor::kPower, power, glyphs_), 11) +
            padLeft(present ? std::to_string(clocks) + "/" + std::to_string(counters)
                            : std::string(glyphs_.none),
                    8) +
            padLeft(present ? std::to_string(failing) : std::string(glyphs_.none), 9),
        failing > 0 && health.tone != eTopTone::kBad ? eTopTone::kBad : health.tone);
  }

 private:
  const tGlyphs& glyphs_;
  tTerminalSize size_;
  size_t limit_;
  tTopFrame frame_;
};

constexpr const char* kHelpLines[] = {
    "kqvyrbd top: keys",
    "",
    "  q, Ctrl+C       quit",
    "  n, space        next page",
    "  p               previous page",
    "  + and -         a longer and a shorter interval",
    "  c               one line per board, or a block per board",
    "  h, ?            this help; any key closes it",
#if !defined(_WIN32)  // a console has no jobs to stop
    "  Ctrl+Z          stop as a job of the shell, until fg",
#endif
    "",
    "Colours: green healthy; yellow near the shutdown threshold (within the margin that",
    "validate warns at); red a thermal shutdown, a sensor fault, a failed reading or a",
    "board that is gone. NO_COLOR in the environment turns them off.",
};

std::string keysLine(size_t pageCount) {
  std::string keys = "q quit   +/- interval   c view   h help";
  if (pageCount > 1) keys += "   n/p page";
  return keys;
}

void drawHelp(tScreenWriter& screen, tTerminalSize size) {
  for (const char* line : kHelpLines) screen.add(line);
  screen.fillTo(size.rows);
}

// Boards never split across pages: as many whole blocks as the body holds, with a blank
// line between them, and at least one (cut at the bottom when it does not fit).
size_t blocksPerPage(const std::vector<tTopBoard>& boards, size_t bodyRows) {
  size_t tallest = 1;
  for (const tTopBoard& board : boards) tallest = std::max(tallest, blockHeight(board));
  return std::max<size_t>(1, (bodyRows + 1) / (tallest + 1));
}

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
  tScreenWriter screen(view, size);
  const tGlyphs& glyphs = glyphsFor(view.utf8);
  if (size.columns < kMinimumColumns || size.rows < kMinimumRows) {
    screen.add("kqvyrbd top: enlarge the terminal (q quits)");
    screen.fillTo(size.rows);
    return std::move(screen.frame());
  }
  if (view.help) {
    drawHelp(screen, size);
    return std::move(screen.frame());
  }

  const std::vector<tTopBoard>& boards = snapshot.boards;
  const size_t bodyRows = size.rows - 2;
  const size_t fullPerPage = blocksPerPage(boards, bodyRows);
  const bool compact = view.layout == eTopLayout::kCompact ||
                       (view.layout == eTopLayout::kAuto && boards.size() > fullPerPage);
  // The compact view has a line of column headings under the title.
  const size_t perPage = compact ? std::max<size_t>(1, bodyRows - 1) : fullPerPage;
  tTopFrame& frame = screen.frame();
  frame.compact = compact;
  frame.pageCount = std::max<size_t>(1, (boards.size() + perPage - 1) / perPage);
  frame.page = std::min(view.page, frame.pageCount - 1);
  const size_t first = frame.page * perPage;
  const size_t last = std::min(boards.size(), first + perPage);

  // Notes (a status, "not detected") go after the histories, which all start and end in
  // the same columns, so the widest note on the page sets the room that the histories
  // leave; notes that would leave too little are all shortened alike.
  const size_t room = size.columns > kHistoryColumn ? size.columns - kHistoryColumn : 0;
  auto widestNote = [&](eNoteLength length) {
    size_t widest = 0;
    for (size_t index = first; index < last; ++index) {
      for (const tTopSeries& series : boards[index].series) {
        const size_t width = displayWidth(rowNote(boards[index], series, length));
        if (width > 0) widest = std::max(widest, width + 1);
      }
    }
    return widest;
  };
  const eNoteLength length =
      tScreenWriter::lengthFitting(room > kMinimumHistory ? room - kMinimumHistory : 0, widestNote);
  const size_t noteWidth = widestNote(length);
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
  if (compact && !boards.empty()) screen.compactHeading();
  for (size_t index = first; index < last; ++index) {
    if (compact) {
      screen.compactBoard(boards[index]);
      continue;
    }
    if (index != first) screen.add("");
    screen.board(boards[index], historyWidth, noteWidth, length);
  }
  screen.fillTo(size.rows - 1);
  screen.limitTo(size.rows);
  screen.add(keysLine(frame.pageCount));
  return std::move(screen.frame());
}

std::vector<std::string> colouredLines(const tTopFrame& frame) {
  std::vector<std::string> lines;
  lines.reserve(frame.lines.size());
  for (size_t row = 0; row < frame.lines.size(); ++row) {
    const eTopTone tone = row < frame.tones.size() ? frame.tones[row] : eTopTone::kPlain;
    const char* colour = tone == eTopTone::kGood   ? "\033[32m"
                         : tone == eTopTone::kNear ? "\033[33m"
                         : tone == eTopTone::kBad  ? "\033[1;31m"
                                                   : nullptr;
    lines.push_back(colour == nullptr ? frame.lines[row] : colour + frame.lines[row] + "\033[0m");
  }
  return lines;
}

}  // namespace kqvexilbdu::tool
