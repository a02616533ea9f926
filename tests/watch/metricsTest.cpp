// What /metrics says of boards that fail: a vanished board leaves the gauges and is counted,
// a failed reading is left out of its gauge, and a plot breaks its line at a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/exporter/exporter.h"
#include "tools/kqvyrbd/exporter/svgPlot.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::tool::watch {
namespace {

using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

class MetricsTest : public ::testing::Test {
 protected:
  emu::tSimulatedSystem system_{2, "", emu::simulatedBoardKeyDigest()};
  static tSamplerOptions everySweep() {
    tSamplerOptions options;
    options.interval = 0ms;
    return options;
  }
  tSamplerOptions options_ = everySweep();
};

// A listing that the system refuses (access denied) is that status, as the library answers
// for it, and not an empty list that looks like no boards.
TEST_F(MetricsTest, AListingTheSystemRefusesIsItsStatusNotNoBoards) {
  int32_t listing = 1;
  EXPECT_EQ(listBoards(nullptr, &listing).size(), 2u);
  EXPECT_EQ(listing, 0);
  emu::injectFault(emu::eFunction::SetupDiGetClassDevsA, 1, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(listBoards(nullptr, &listing).empty());
  EXPECT_EQ(listing, KQVYRBD_STATUS_ACCESS_DENIED);
  emu::clearFaults();
  uint32_t rin = 0;
  emu::injectFault(emu::eFunction::SetupDiGetClassDevsA, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(emu::tSimulatedSystem::defaultSerialNumber(1), &rin),
            KQVYRBD_STATUS_ACCESS_DENIED);
  emu::clearFaults();
}

TEST_F(MetricsTest, ABoardThatVanishesMidScrapeLeavesTheGaugesAndCountsAFailedReading) {
  const std::vector<tBoardInterface> listed = listBoards(nullptr);
  tSampler sampler(options_, [&] { return listed; });  // listed, then gone before its readings
  tExporter exporter(sampler, {"9.9.9", "1.2.3", true});
  const std::string before = exporter.scrape();
  EXPECT_TRUE(has(before, "kqvyrbd_boards 2\n")) << before;
  EXPECT_EQ(count(before, "kqvyrbd_temperature_celsius{rin=\"2\","), 3u);
  EXPECT_TRUE(has(before,
                  "kqvyrbd_build_info{version=\"9.9.9\",library_version=\"1.2.3\","
                  "boards=\"simulated\"} 1\n"))
      << before;
  EXPECT_TRUE(has(before,
                  "kqvyrbd_temperature_celsius{rin=\"1\",channel=\"0\","
                  "channel_name=\"fpga_die\"} "))
      << before;
  // Each board's failure count is there before anything failed, so a first failure is an
  // increase.
  for (const char* rin : {"1", "2"}) {
    EXPECT_TRUE(has(before, "kqvyrbd_failed_readings_total{rin=\"" + std::string(rin) + "\"} 0\n"))
        << before;
  }

  ASSERT_TRUE(emu::removeDevice(emu::tSimulatedSystem::interfacePath(2).c_str()));
  const std::string after = exporter.scrape();
  EXPECT_TRUE(has(after, "kqvyrbd_boards 1\n")) << after;
  EXPECT_TRUE(has(after, "kqvyrbd_board_up{rin=\"2\"} 0\n")) << after;
  EXPECT_TRUE(has(after, "kqvyrbd_board_up{rin=\"1\"} 1\n")) << after;
  for (const char* gauge :
       {"kqvyrbd_temperature_celsius", "kqvyrbd_power_watts", "kqvyrbd_fpga_frequency_hertz",
        "kqvyrbd_thermal_shutdown", "kqvyrbd_board_info"}) {
    SCOPED_TRACE(gauge);
    EXPECT_FALSE(has(after, std::string(gauge) + "{rin=\"2\"")) << after;  // no stale value
    EXPECT_TRUE(has(after, std::string(gauge) + "{rin=\"1\""));
  }
  EXPECT_TRUE(has(after, "kqvyrbd_failed_readings_total{rin=\"2\"} 1\n")) << after;
  EXPECT_TRUE(has(after,
                  "kqvyrbd_failed_readings_by_status_total{rin=\"2\","
                  "status=\"kVyrStatusBoardNotFound\"} 1\n"))
      << after;
}

TEST_F(MetricsTest, AFailedReadingIsLeftOutOfItsGaugeAndCountedByStatus) {
  ASSERT_EQ(kqVyrBD_writeBar32(2, 0x100, 1, emu::kDefaultSimulatedKey), 0);  // counter 3 runs away
  tSampler sampler(options_, boardSourceFor(nullptr));
  tExporter exporter(sampler, {"9.9.9", "", false});
  exporter.scrape();
  const std::string text = exporter.scrape();
  EXPECT_FALSE(has(text, "kqvyrbd_fpga_frequency_hertz{rin=\"2\",channel=\"3\"}")) << text;
  EXPECT_FALSE(has(text, "kqvyrbd_fpga_clock_detected{rin=\"2\",channel=\"3\"}")) << text;
  EXPECT_TRUE(has(text, "kqvyrbd_fpga_frequency_hertz{rin=\"1\",channel=\"3\"}")) << text;
  EXPECT_TRUE(has(text, "kqvyrbd_sensor_fault{rin=\"2\",fault=\"clock_out_of_range\"} 1\n"));
  EXPECT_TRUE(has(text, "kqvyrbd_sensor_fault{rin=\"1\",fault=\"clock_out_of_range\"} 0\n"));
  EXPECT_TRUE(has(text,
                  "kqvyrbd_failed_readings_by_status_total{rin=\"2\","
                  "status=\"kVyrStatusFrequencyOutOfRange\"} 2\n"))
      << text;
  EXPECT_TRUE(has(text, "kqvyrbd_failed_readings_total{rin=\"1\"} 0\n")) << text;
  EXPECT_FALSE(has(text, "kqvyrbd_failed_readings_by_status_total{rin=\"1\"")) << text;
  EXPECT_FALSE(has(text, "channel_name=")) << "named channels of boards that are not simulated";
}

TEST(MetricsLabelTest, AStatusIsOneLabelItsNameOrTheNumberOfAnUnnamedDriverStatus) {
  EXPECT_EQ(statusLabel(-410019), "kVyrStatusBoardNotFound");
  EXPECT_EQ(statusLabel(-123456789), "-123456789");
}

// The shipped alert calls a board near its threshold where top, validate and the page do.
TEST(AlertRulesTest, TheNearThresholdAlertUsesTheToolsMargin) {
  std::ifstream file(KQVYRBD_RULES_FILE);
  ASSERT_TRUE(file) << KQVYRBD_RULES_FILE;
  std::stringstream rules;
  rules << file.rdbuf();
  const std::string margin = std::to_string(static_cast<int>(kNearThresholdCelsius));
  ASSERT_EQ(static_cast<double>(std::stoi(margin)), kNearThresholdCelsius);
  EXPECT_EQ(count(rules.str(), "(kqvyrbd_shutdown_threshold_celsius - " + margin + ")"), 1u);
  EXPECT_EQ(count(rules.str(), "within " + margin + " °C of"), 1u);
}

TEST(SvgPlotTest, AFailedReadingBreaksTheLineAndNoValueDrawsNoLine) {
  struct tCase {
    const char* name;
    std::vector<int32_t> statuses;  // one sample a second
    size_t lines;
  } const cases[] = {
      {"all read", {0, 0, 0, 0}, 1},
      {"a failure between", {0, 0, -410019, 0, 0}, 2},
      {"a warning keeps its value", {0, 420100, 0}, 1},
      {"failures only", {-410019, -410019}, 0},
      {"nothing yet", {}, 0},
  };
  for (const tCase& test : cases) {
    SCOPED_TRACE(test.name);
    tSeriesSnapshot series{eQuantity::kTemperature, 0, {}};
    int64_t time = 1000;
    for (const int32_t status : test.statuses)
      series.history.push_back({time += 1000, 50.0, status});
    const std::string svg = svgPlot(eQuantity::kTemperature, {&series}, 0, 10000);
    EXPECT_EQ(count(svg, "<polyline"), test.lines) << svg;
    EXPECT_TRUE(has(svg, "<svg class=\"plot\"")) << svg;
  }
}

TEST(SvgPlotTest, TheAxisSpansTheDataAndTheThresholdAndAPowerAxisStopsAtZero) {
  tSeriesSnapshot power{eQuantity::kPower, 0, {{1000, 0.1, 0}, {2000, 0.2, 0}}};
  const std::string powerPlot = svgPlot(eQuantity::kPower, {&power}, 0, 10000);
  EXPECT_TRUE(has(powerPlot, "text-anchor=\"end\">0.0</text>")) << powerPlot;
  EXPECT_FALSE(has(powerPlot, "end\">-")) << powerPlot;
  EXPECT_FALSE(has(powerPlot, "class=\"threshold\"")) << powerPlot;

  tSeriesSnapshot temperature{eQuantity::kTemperature, 0, {{1000, 50.0, 0}, {2000, 60.0, 0}}};
  const std::string plot = svgPlot(eQuantity::kTemperature, {&temperature}, 0, 10000, 100.0);
  EXPECT_TRUE(has(plot, "<line class=\"threshold\" data-value=\"100.0\"")) << plot;
  EXPECT_TRUE(has(plot, ">shutdown at 100.0</text>")) << plot;
  // 50 to 100 with a tenth of the span either side.
  EXPECT_TRUE(has(plot, "text-anchor=\"end\">105.0</text>")) << plot;
  EXPECT_TRUE(has(plot, "text-anchor=\"end\">45.0</text>")) << plot;
}

TEST(SvgPlotTest, ALineHasNoMorePointsThanThePlotCanShow) {
  tSeriesSnapshot series{eQuantity::kPower, 0, {}};
  for (int64_t time = 0; time < 600000; time += 60) series.history.push_back({time, 20.0, 0});
  const std::string svg = svgPlot(eQuantity::kPower, {&series}, 0, 600000);
  ASSERT_EQ(count(svg, "<polyline"), 1u);
  const size_t from = svg.find("points=\"") + 8;
  const size_t points = count(svg.substr(from, svg.find('"', from) - from), ",");  // x,y each
  EXPECT_GT(points, 1000u);  // every quarter pixel of the 448 drawn
  EXPECT_LT(points, 2000u);  // not the 10,000 samples
}

}  // namespace
}  // namespace kqvexilbdu::tool::watch
