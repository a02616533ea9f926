// The screen of `top` drawn from snapshots, without a terminal: what each board's block
// shows, how boards are paged, that every frame fits its terminal, the ASCII form, the
// sparklines, the keys, the interval steps and the bytes of a redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/kqvyrbd/output/textWidth.h"
#include "tools/kqvyrbd/top/sparkline.h"
#include "tools/kqvyrbd/top/topControls.h"
#include "tools/kqvyrbd/top/topScreen.h"
#include "tools/kqvyrbd/top/topView.h"

namespace kqvexilbdu::tool {
namespace {

using std::chrono::milliseconds;

tTopSeries makeSeries(eSensor sensor, uint32_t channel, std::vector<std::optional<double>> values,
                      int32_t lastStatus = 0) {
  tTopSeries series;
  series.source = {sensor, channel};
  series.label = std::string(sensor == eSensor::kTemperature ? "temperature"
                             : sensor == eSensor::kPower     ? "power"
                                                             : "frequency") +
                 " " + std::to_string(channel);
  for (const auto& value : values) {
    series.history.push_back({value, value ? 0 : -420005, {}});
    if (!value) continue;
    series.minimum = std::min(series.minimum.value_or(*value), *value);
    series.maximum = std::max(series.maximum.value_or(*value), *value);
  }
  if (!series.history.empty()) series.history.back().status = lastStatus;
  return series;
}

// A healthy board with a temperature, a power and a frequency reading of three samples.
tTopBoard makeBoard(uint32_t rin) {
  tTopBoard board;
  board.rin = rin;
  board.serialNumber = 0x4B51560000000000ull + rin * 0x10001ull;
  board.health = {false, 100u, 0u};
  board.lastSeen = "21:00:00";
  board.series.push_back(makeSeries(eSensor::kTemperature, 0, {55.5, 57.25, 56.0}));
  board.series.push_back(makeSeries(eSensor::kPower, 1, {12.5, 12.75, 12.625}));
  board.series.push_back(makeSeries(eSensor::kFrequency, 3, {156250014, 156250000, 156250007}));
  return board;
}

tTopSnapshot makeSnapshot(uint32_t boards) {
  tTopSnapshot snapshot;
  for (uint32_t rin = 1; rin <= boards; ++rin) snapshot.boards.push_back(makeBoard(rin));
  return snapshot;
}

tTopFrame draw(const tTopSnapshot& snapshot, size_t columns, size_t rows, size_t page = 0,
               bool utf8 = true, eTopLayout layout = eTopLayout::kFull) {
  tTopView view;
  view.page = page;
  view.utf8 = utf8;
  view.layout = layout;
  view.clock = "21:04:05";
  return drawTopScreen(snapshot, view, {columns, rows});
}

std::string lineWith(const tTopFrame& frame, std::string_view text) {
  for (const auto& line : frame.lines) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

std::string joined(const tTopFrame& frame) {
  std::string all;
  for (const auto& line : frame.lines) all += line + "\n";
  return all;
}

TEST(TopScreen, ShowsEachBoardWithItsReadingsTheirRangeAndHistory) {
  const tTopFrame frame = draw(makeSnapshot(2), 100, 24);
  ASSERT_EQ(frame.lines.size(), 24u);
  EXPECT_EQ(frame.lines.front().rfind("kqvyrbd top   2 boards   every 1000 ms   21:04:05", 0), 0u)
      << frame.lines.front();
  EXPECT_EQ(frame.lines.back(),
            "q quit   +/- interval   c view   h help");  // one page: no paging keys
  EXPECT_EQ(lineWith(frame, "RIN 2"),
            "RIN 2   serial 0x4B51560000020002   healthy   shutdown at 100 °C");

  // Now, min and max in the reading's unit, then the newest sample at the right end of
  // the history, scaled between the lowest and the highest.
  const std::string temperature = lineWith(frame, "temperature 0");
  EXPECT_NE(temperature.find("56.000 °C    55.500 °C    57.250 °C"), std::string::npos)
      << temperature;
  EXPECT_TRUE(temperature.ends_with("▁█▃")) << temperature;
  const std::string frequency = lineWith(frame, "frequency 3");
  EXPECT_NE(frequency.find("156.250 MHz  156.250 MHz  156.250 MHz"), std::string::npos)
      << frequency;
  EXPECT_TRUE(frequency.ends_with("█▁▅")) << frequency;
  EXPECT_EQ(displayWidth(temperature), 100u);
}

TEST(TopScreen, AFailedReadingShowsNoValueAndItsStatusAndAGapInItsHistory) {
  tTopSnapshot snapshot = makeSnapshot(1);
  snapshot.boards[0].series[0] = makeSeries(eSensor::kTemperature, 0, {55.5, std::nullopt, 56.0});
  snapshot.boards[0].series[2] =
      makeSeries(eSensor::kFrequency, 3, {156250000, std::nullopt}, -410011);
  tTopSeries counter = makeSeries(eSensor::kFrequency, 2, {0, 0});
  counter.detected = false;
  snapshot.boards[0].series.push_back(counter);
  const tTopFrame frame = draw(snapshot, 120, 20);

  EXPECT_TRUE(lineWith(frame, "temperature 0").ends_with("▁ █")) << joined(frame);
  const std::string failed = lineWith(frame, "frequency 3");
  EXPECT_NE(failed.find("frequency 3                —  156.250 MHz  156.250 MHz"),
            std::string::npos)
      << failed;
  EXPECT_TRUE(failed.ends_with("▁  -410011 kVyrStatusFrequencyOutOfRange")) << failed;
  EXPECT_TRUE(lineWith(frame, "frequency 2").ends_with("▁▁ not detected")) << joined(frame);
  // The histories of a page all end in the same column, the notes after them.
  EXPECT_EQ(displayWidth(lineWith(frame, "power 1")),
            displayWidth(failed.substr(0, failed.find(" -410011"))))
      << joined(frame);
}

TEST(TopScreen, TheHeadingTellsTheBoardsHealthAndAGoneBoard) {
  struct tCase {
    const char* name;
    tTopHealth health;
    bool present;
    std::string lastSeen;
    const char* shown;
  };
  const tCase cases[] = {
      {"healthy", {false, 90u, 0u}, true, "21:00:00", "healthy   shutdown at 90 °C"},
      {"shutdown", {true, 90u, 0u}, true, "21:00:00", "THERMAL SHUTDOWN   shutdown at 90 °C"},
      {"faults by name",
       {false, std::nullopt, 3u},
       true,
       "21:00:00",
       "SENSOR FAULTS: counter 3 out of range, counter 0 lost"},
      {"both",
       {true, 90u, 1u},
       true,
       "21:00:00",
       "THERMAL SHUTDOWN, SENSOR FAULTS: counter 3 out of range   shutdown at 90 °C"},
      // The board's hottest reading is 56 °C (makeBoard): near a threshold under 66.
      {"near", {false, 65u, 0u}, true, "21:00:00", "NEAR THRESHOLD   shutdown at 65 °C"},
      {"not near", {false, 66u, 0u}, true, "21:00:00", "healthy   shutdown at 66 °C"},
      {"above", {false, 56u, 0u}, true, "21:00:00", "ABOVE THRESHOLD   shutdown at 56 °C"},
      {"unknown", {std::nullopt, std::nullopt, 0u}, true, "21:00:00", "health not known"},
      {"gone",
       {false, 90u, 0u},
       false,
       "21:03:04",
       "GONE since 21:03:04 (-410019 kVyrStatusBoardNotFound)"},
      {"never seen", {}, false, "", "NOT FOUND (-410019 kVyrStatusBoardNotFound)"},
      {"gone, why not known", {}, false, "21:03:04", "GONE since 21:03:04"},
  };
  for (const tCase& c : cases) {
    tTopSnapshot snapshot = makeSnapshot(1);
    tTopBoard& board = snapshot.boards[0];
    board.health = c.health;
    board.present = c.present;
    board.goneStatus = c.present || std::string(c.name) == "gone, why not known" ? 0 : -410019;
    board.lastSeen = c.lastSeen;
    const std::string heading = lineWith(draw(snapshot, 120, 20), "RIN 1");
    EXPECT_TRUE(heading.ends_with(c.shown)) << c.name << ": " << heading;
  }
}

TEST(TopScreen, ANoteOfEveryReadingIsSaidOnceInTheHeadingAndNoneOnAGoneBoardsRows) {
  tTopSnapshot snapshot = makeSnapshot(2);
  for (tTopSeries& series : snapshot.boards[0].series) series.history.back().status = 420100;
  snapshot.boards[1].present = false;
  snapshot.boards[1].goneStatus = -410019;
  snapshot.boards[1].series[0].history.back() = {std::nullopt, -410019, {}};
  const tTopFrame frame = draw(snapshot, 140, 20);
  EXPECT_TRUE(
      lineWith(frame, "RIN 1")
          .ends_with(
              "shutdown at 100 °C   every reading: +420100 kDriverStatusTemperatureAboveThreshold"))
      << joined(frame);
  EXPECT_EQ(joined(frame).find("420100"), joined(frame).rfind("420100")) << joined(frame);
  EXPECT_TRUE(lineWith(frame, "RIN 2").ends_with("(-410019 kVyrStatusBoardNotFound)"));
  EXPECT_EQ(joined(frame).find("-410019"), joined(frame).rfind("-410019")) << joined(frame);
  // A gone board has no current value, whatever it answered last.
  const auto gone = std::find_if(frame.lines.begin(), frame.lines.end(),
                                 [](const std::string& line) { return line.starts_with("RIN 2"); });
  const auto power = std::find_if(gone, frame.lines.end(), [](const std::string& line) {
    return line.starts_with("  power 1 ");
  });
  ASSERT_NE(power, frame.lines.end()) << joined(frame);
  EXPECT_TRUE(power->starts_with("  power 1                    —     12.500 W     12.750 W"))
      << *power;
}

TEST(TopScreen, BoardsThatDoNotFitArePagedWholeAndAPagePastTheLastShowsTheLast) {
  // A block is a heading, a column heading and three readings: 5 rows, 6 with the blank
  // line between blocks. 20 rows leave 18 for the boards: 3 a page.
  const tTopSnapshot snapshot = makeSnapshot(7);
  const tTopFrame first = draw(snapshot, 80, 20);
  EXPECT_EQ(first.pageCount, 3u);
  EXPECT_TRUE(first.lines.front().ends_with("page 1/3")) << first.lines.front();
  EXPECT_EQ(first.lines.back(), "q quit   +/- interval   c view   h help   n/p page");

  const auto rinsOn = [&](size_t page) {
    std::vector<std::string> rins;
    for (const auto& line : draw(snapshot, 80, 20, page).lines) {
      if (line.starts_with("RIN ")) rins.push_back(line.substr(0, line.find("   ")));
    }
    return rins;
  };
  EXPECT_EQ(rinsOn(0), (std::vector<std::string>{"RIN 1", "RIN 2", "RIN 3"}));
  EXPECT_EQ(rinsOn(2), (std::vector<std::string>{"RIN 7"}));
  const tTopFrame past = draw(snapshot, 80, 20, 9);
  EXPECT_EQ(past.page, 2u);
  EXPECT_EQ(rinsOn(9), rinsOn(2));

  // A terminal too short for one block still shows one board a page, cut at the bottom,
  // with the keys on the last row.
  const tTopFrame cut = draw(snapshot, 80, 5);
  EXPECT_EQ(cut.pageCount, 7u);
  EXPECT_EQ(cut.lines[1].substr(0, 5), "RIN 1");
  EXPECT_EQ(cut.lines.back(), "q quit   +/- interval   c view   h help   n/p page");
}

TEST(TopScreen, EveryFrameHasOneLinePerRowNoneWiderThanTheTerminal) {
  tTopSnapshot snapshot = makeSnapshot(3);
  snapshot.boards[1].present = false;
  snapshot.boards[1].goneStatus = -410019;
  snapshot.boards[2].series[1] = makeSeries(eSensor::kPower, 1, {1.0, 2.0}, 420100);
  for (const bool utf8 : {true, false}) {
    for (size_t columns = 1; columns <= 140; columns += 3) {
      for (size_t rows = 1; rows <= 45; rows += 2) {
        const tTopFrame frame = draw(snapshot, columns, rows, 1, utf8);
        ASSERT_EQ(frame.lines.size(), rows) << columns << "x" << rows;
        for (const auto& line : frame.lines) {
          ASSERT_LE(displayWidth(line), columns) << columns << "x" << rows << ": " << line;
        }
      }
    }
  }
  EXPECT_EQ(draw(snapshot, 19, 10).lines.front(), "kqvyrbd top: enlar…");
  EXPECT_EQ(draw(snapshot, 80, 2).lines.front(), "kqvyrbd top: enlarge the terminal (q quits)");
}

TEST(TopScreen, OutsideUtf8ItDrawsInAscii) {
  tTopSnapshot snapshot = makeSnapshot(2);
  snapshot.boards[0].series[0] = makeSeries(eSensor::kTemperature, 0, {55.5, std::nullopt});
  const tTopFrame frame = draw(snapshot, 70, 24, 0, false);
  const std::string all = joined(frame);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](char c) { return (c & 0x80) == 0; })) << all;
  EXPECT_NE(lineWith(frame, "RIN 1").find("shutdown at 100 C"), std::string::npos);
  const std::string temperature = lineWith(frame, "temperature 0");
  EXPECT_NE(temperature.find("temperature 0              -     55.500 C"), std::string::npos)
      << temperature;
  EXPECT_TRUE(lineWith(frame, "power 1").ends_with("_#=")) << all;
  // A line that does not fit ends in ASCII's ellipsis.
  EXPECT_EQ(draw(snapshot, 30, 24, 0, false).lines[1], "RIN 1   serial 0x4B5156000001~");
}

TEST(Sparkline, ScalesTheNewestSamplesToEightLevelsWithGapsAndPadding) {
  const auto line = [](std::vector<std::optional<double>> values, size_t width, bool utf8 = true) {
    std::vector<tTopPoint> history;
    for (const auto& value : values) history.push_back({value, 0, {}});
    return sparkline(history, width, glyphsFor(utf8));
  };
  EXPECT_EQ(line({0, 1, 2, 3, 4, 5, 6, 7}, 8), "▁▂▃▄▅▆▇█");
  EXPECT_EQ(line({0, 1, 2, 3, 4, 5, 6, 7}, 8, false), "_.-:=+*#");
  EXPECT_EQ(line({100, 0, 10, 20}, 3), "▁▅█");  // only what is shown sets the scale
  EXPECT_EQ(line({5, std::nullopt, 7}, 5), "  ▁ █");
  EXPECT_EQ(line({42, 42, 42}, 3), "▁▁▁");
  EXPECT_EQ(line({std::nullopt, std::nullopt}, 2), "  ");
  EXPECT_EQ(line({1, 2}, 0), "");
  EXPECT_EQ(line({}, 3), "   ");
}

TEST(TopControls, KeysAreDecodedAndOtherKeysAndSequencesSkipped) {
  using enum eTopKey;
  EXPECT_EQ(decodeKeys("q"), std::vector{kQuit});
  EXPECT_EQ(decodeKeys("\003"), std::vector{kQuit});
  EXPECT_EQ(decodeKeys("\032"), std::vector{kSuspend});
  EXPECT_EQ(decodeKeys("np+-= "),
            (std::vector{kNextPage, kPreviousPage, kLonger, kShorter, kLonger, kNextPage}));
  EXPECT_EQ(decodeKeys("\033[6~\033[5~\033[C\033[D"),
            (std::vector{kNextPage, kPreviousPage, kNextPage, kPreviousPage}));
  // An arrow up, F1, Alt+q and a sequence cut short: none of them is a key of ours, and the
  // letters inside them are not taken for keys.
  EXPECT_EQ(decodeKeys("\033[A\033OP\033q\033[1;5"), std::vector<eTopKey>{});
  EXPECT_EQ(decodeKeys("cCh?"), (std::vector{kLayout, kLayout, kHelp, kHelp}));
  EXPECT_EQ(decodeKeys("xyz\r\n"), std::vector<eTopKey>{});
}

TEST(TopControls, TheIntervalStepsAlongItsLadderAndStaysAtItsEnds) {
  struct tCase {
    int64_t from;
    bool longer;
    int64_t to;
  };
  const tCase cases[] = {
      {1000, true, 2000}, {1000, false, 500}, {100, false, 100},     {60000, true, 60000},
      {750, true, 1000},  {750, false, 500},  {90000, false, 60000}, {90000, true, 90000},
  };
  for (const tCase& c : cases) {
    EXPECT_EQ(steppedInterval(milliseconds(c.from), c.longer).count(), c.to)
        << c.from << (c.longer ? " +" : " -");
  }
}

TEST(TopControls, ARedrawWritesOnlyTheRowsThatChanged) {
  const std::vector<std::string> before = {"title 1", "row", "keys"};
  const std::vector<std::string> after = {"title 2", "row", "keys"};
  EXPECT_EQ(screenUpdate(before, after, 10), "\033[1;1Htitle 2\033[K");
  EXPECT_EQ(screenUpdate(before, before, 10), "");
  EXPECT_EQ(screenUpdate({}, after, 10),
            "\033[H\033[2J\033[1;1Htitle 2\033[K\033[2;1Hrow\033[K\033[3;1Hkeys\033[K");
  // A full row is not followed by a clear, which would take its last character; its
  // colour takes no column.
  EXPECT_EQ(screenUpdate(before, {"title 2", "row", "keys"}, 7), "\033[1;1Htitle 2");
  EXPECT_EQ(screenUpdate(before, {"\033[32mtitle 2\033[0m", "row", "keys"}, 7),
            "\033[1;1H\033[32mtitle 2\033[0m");
  EXPECT_EQ(screenUpdate(before, {"\033[32mtitle\033[0m", "row", "keys"}, 7),
            "\033[1;1H\033[32mtitle\033[0m\033[K");
}

TEST(TopColour, OnlyOnATerminalThatShowsColoursAndWithoutNoColor) {
  struct tCase {
    const char* noColor;
    const char* term;
    bool colour;
  } const cases[] = {
      {nullptr, "xterm-256color", true}, {"", "screen", true}, {"1", "xterm", false},
      {nullptr, "dumb", false},          {nullptr, "", false}, {nullptr, nullptr, false},
  };
  for (const tCase& c : cases) {
    EXPECT_EQ(topColour(c.noColor, c.term), c.colour)
        << (c.noColor ? c.noColor : "unset") << " " << (c.term ? c.term : "unset");
  }
}

const tTopBoard* boardAt(const tTopSnapshot& snapshot, uint32_t rin) {
  for (const tTopBoard& board : snapshot.boards) {
    if (board.rin == rin) return &board;
  }
  return nullptr;
}

eTopTone toneOf(const tTopFrame& frame, std::string_view text) {
  for (size_t row = 0; row < frame.lines.size(); ++row) {
    if (frame.lines[row].find(text) != std::string::npos) return frame.tones.at(row);
  }
  ADD_FAILURE() << "no line with " << text << ":\n" << joined(frame);
  return eTopTone::kPlain;
}

TEST(TopScreen, TonesMarkHealthANearThresholdAndFailedReadingsAndColourThem) {
  tTopSnapshot snapshot = makeSnapshot(4);
  snapshot.boards[1].health.shutdownThreshold = 60u;  // 56 °C: near
  snapshot.boards[2].health.thermalShutdown = true;
  snapshot.boards[3].series[1] = makeSeries(eSensor::kPower, 1, {1.0, std::nullopt}, -420005);
  ASSERT_NE(boardAt(snapshot, 4), nullptr);
  const tTopFrame frame = draw(snapshot, 120, 40);
  ASSERT_EQ(frame.tones.size(), frame.lines.size());
  EXPECT_EQ(toneOf(frame, "RIN 1 "), eTopTone::kGood);
  EXPECT_EQ(toneOf(frame, "RIN 2 "), eTopTone::kNear);
  EXPECT_EQ(toneOf(frame, "RIN 3 "), eTopTone::kBad);
  EXPECT_EQ(toneOf(frame, "-420005"), eTopTone::kBad);
  EXPECT_EQ(toneOf(frame, "kqvyrbd top"), eTopTone::kPlain);
  const std::vector<std::string> coloured = colouredLines(frame);
  const auto row = [&](std::string_view text) {
    for (size_t at = 0; at < frame.lines.size(); ++at) {
      if (frame.lines[at].find(text) != std::string::npos) return coloured[at];
    }
    return std::string();
  };
  EXPECT_TRUE(row("RIN 1 ").starts_with("\033[32mRIN 1 ")) << row("RIN 1 ");
  EXPECT_TRUE(row("RIN 2 ").starts_with("\033[33m")) << row("RIN 2 ");
  EXPECT_TRUE(row("RIN 3 ").starts_with("\033[1;31m") && row("RIN 3 ").ends_with("\033[0m"));
  EXPECT_EQ(row("kqvyrbd top"), frame.lines[0]);
}

TEST(TopScreen, AReadingOutOfRangeShowsItsValueWithItsStatus) {
  tTopSnapshot snapshot = makeSnapshot(1);
  tTopSeries& counter = snapshot.boards[0].series[2];
  counter.history.back() = {std::nullopt, -410011, 612000000.0};
  const std::string row = lineWith(draw(snapshot, 140, 20), "frequency 3");
  EXPECT_NE(row.find("frequency 3      612.000 MHz  156.250 MHz"), std::string::npos) << row;
  EXPECT_TRUE(row.ends_with("-410011 kVyrStatusFrequencyOutOfRange")) << row;
}

TEST(TopScreen, StatusNamesAreShortenedByOneRuleWhenTheyDoNotFitNeverCut) {
  tTopSnapshot snapshot = makeSnapshot(1);
  snapshot.boards[0].series[2] = makeSeries(eSensor::kFrequency, 3, {1.0, std::nullopt}, -410011);
  struct tCase {
    size_t columns;
    const char* ending;
  } const cases[] = {
      {140, " -410011 kVyrStatusFrequencyOutOfRange"},
      {100, " -410011 FrequencyOutOfRange"},
      {80, " -410011"},
  };
  for (const tCase& c : cases) {
    const std::string row = lineWith(draw(snapshot, c.columns, 20), "frequency 3");
    EXPECT_TRUE(row.ends_with(c.ending)) << c.columns << ": " << row;
  }
}

TEST(TopScreen, BoardsThatDoNotFitAsBlocksAreShownOneLineEachAndCPicksTheLayout) {
  tTopSnapshot snapshot = makeSnapshot(8);
  snapshot.boards[2].series[0] =
      makeSeries(eSensor::kTemperature, 0, {50.0, std::nullopt}, -410019);
  snapshot.boards[5].present = false;
  snapshot.boards[5].lastSeen = "21:03:04";
  const tTopFrame fits = draw(makeSnapshot(2), 100, 24, 0, true, eTopLayout::kAuto);
  EXPECT_FALSE(fits.compact);
  const tTopFrame compact = draw(snapshot, 100, 24, 0, true, eTopLayout::kAuto);
  ASSERT_TRUE(compact.compact) << joined(compact);
  EXPECT_EQ(compact.pageCount, 1u);
  EXPECT_EQ(compact.lines[1],
            "RIN   health                    hottest    power 0  clocks  failing");
  EXPECT_EQ(lineWith(compact, "RIN 1 "),
            "RIN 1  healthy                56.000 °C   12.625 W     1/1        0");
  EXPECT_TRUE(lineWith(compact, "RIN 3 ").ends_with("1")) << joined(compact);
  EXPECT_EQ(toneOf(compact, "RIN 3 "), eTopTone::kBad);
  EXPECT_TRUE(lineWith(compact, "RIN 6 ").starts_with("RIN 6  GONE since 21:03:04"));
  // 30 boards on 24 rows: pages of 21 lines, one a board.
  const tTopFrame paged = draw(makeSnapshot(30), 100, 24, 1, true, eTopLayout::kCompact);
  EXPECT_EQ(paged.pageCount, 2u);
  EXPECT_TRUE(paged.lines[2].starts_with("RIN 22 ")) << joined(paged);
  // Asked for, the blocks are paged.
  EXPECT_FALSE(draw(snapshot, 100, 24, 0, true, eTopLayout::kFull).compact);
}

TEST(TopScreen, TheHelpExplainsEveryKey) {
  tTopView view;
  view.help = true;
  const tTopFrame frame = drawTopScreen(makeSnapshot(1), view, {100, 24});
  ASSERT_EQ(frame.lines.size(), 24u);
  const std::string all = joined(frame);
  for (const char* key :
       {"q, Ctrl+C", "n, space", "+ and -", "c  ", "h, ?", "Ctrl+Z", "NO_COLOR"}) {
    EXPECT_NE(all.find(key), std::string::npos) << key << "\n" << all;
  }
}

}  // namespace
}  // namespace kqvexilbdu::tool
