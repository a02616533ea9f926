// top's screen from the sampler on simulated boards: the health that the boards' registers
// tell, a failed reading, and a board that vanishes while it is watched.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/top/topScreen.h"
#include "tools/kqvyrbd/top/topSource.h"
#include "tools/kqvyrbd/watch/sampler.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::tool {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TopSourceTest : public ::testing::Test {
 protected:
  emu::tSimulatedSystem system_{2, "", emu::simulatedBoardKeyDigest()};

  static watch::tSamplerOptions everySweep() {
    watch::tSamplerOptions options;
    options.interval = 0ms;
    return options;
  }

  static std::string screenOf(const watch::tSampler& sampler) {
    tTopView view;
    std::string all;
    for (const auto& line :
         drawTopScreen(topSnapshotOf(sampler.snapshot(watch::eHistory::kWhole)), view, {160, 40})
             .lines) {
      all += line + "\n";
    }
    return all;
  }
};

TEST_F(TopSourceTest, ShowsTheHealthAndTheFailedReadingsThatTheBoardsAnswer) {
  const char* key = emu::kDefaultSimulatedKey;
  ASSERT_EQ(kqVyrBD_writeTemperatureShutdownThreshold(1, 0, key), 0);  // board 1 shuts down
  ASSERT_EQ(kqVyrBD_writeBar32(2, 0x100, 3, key), 0);                  // both faults on board 2
  watch::tSampler sampler(everySweep(), watch::boardSourceFor(nullptr));
  for (int sweep = 0; sweep < 3; ++sweep) sampler.sweep();
  const std::string screen = screenOf(sampler);

  // In shutdown every reading comes with a warning, said once for all of them.
  EXPECT_TRUE(contains(screen,
                       "RIN 1   serial 0x4B51560000010001   THERMAL SHUTDOWN   shutdown at 0 °C   "
                       "every reading: +420100 kDriverStatusTemperatureAboveThreshold\n"))
      << screen;
  EXPECT_TRUE(contains(screen,
                       "RIN 2   serial 0x4B51560000020002   SENSOR FAULTS: counter 3 out of "
                       "range, counter 0 lost   shutdown at 100 °C\n"))
      << screen;
  // In shutdown a reading still has its value; a counter that runs away shows the driver's
  // reading with the status, and gaps in its history; a lost counter reads 0 and sees no
  // clock.
  EXPECT_TRUE(std::regex_search(
      screen,
      std::regex("temperature 0 +[0-9.]+ °C +[0-9.]+ °C +[0-9.]+ °C +(?:▁|▂|▃|▄|▅|▆|▇|█)+\n")))
      << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("frequency 3 +[0-9.]+ MHz +— +— +-410011 "
                                                   "kVyrStatusFrequencyOutOfRange\n")))
      << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("frequency 0 +0\\.000 MHz .* not detected\n")))
      << screen;
}

TEST_F(TopSourceTest, ABoardThatVanishesStaysInTheViewShownAsGone) {
  const std::vector<tBoardInterface> listed = listBoards(nullptr);
  watch::tSampler sampler(everySweep(), [&] { return listed; });  // the listing of before
  sampler.sweep();
  sampler.sweep();
  ASSERT_TRUE(emu::removeDevice(emu::tSimulatedSystem::interfacePath(2).c_str()));
  sampler.sweep();
  const std::string screen = screenOf(sampler);

  EXPECT_TRUE(contains(screen, "RIN 1   serial 0x4B51560000010001   healthy")) << screen;
  EXPECT_TRUE(std::regex_search(
      screen,
      std::regex("RIN 2   serial 0x4B51560000020002   GONE since [0-9]{2}:[0-9]{2}:[0-9]{2} "
                 "\\(-410019 kVyrStatusBoardNotFound\\)\n")))
      << screen;
  // No current value for any of its readings, but their history up to its going.
  const size_t gone = screen.find("RIN 2");
  EXPECT_TRUE(std::regex_search(
      screen.substr(gone), std::regex("power 0 +— +[0-9.]+ W +[0-9.]+ W +(?:▁|▂|▃|▄|▅|▆|▇|█)")))
      << screen;
  // Why it is gone is said once, in its heading, not on the reading that found it gone.
  EXPECT_EQ(screen.find("-410019", screen.find("-410019", gone) + 1), std::string::npos) << screen;
}

}  // namespace
}  // namespace kqvexilbdu::tool
