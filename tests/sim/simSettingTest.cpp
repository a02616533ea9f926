// How the simulation's variables become a number of boards and a place for their state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/environment/simulationSetting.h"

namespace kqvexilbdu::emu {
namespace {

namespace fs = std::filesystem;

TEST(SimulationSetting, BoardCountsAreDecimalFromOneToSixtyFour) {
  const struct {
    const char* text;
    unsigned count;  // 0: refused
  } cases[] = {{"1", 1},  {"2", 2},   {"64", 64},  {"007", 7},  {"0", 0},
               {"65", 0}, {"640", 0}, {"0064", 0}, {"abc", 0},  {"2x", 0},
               {" 2", 0}, {"-1", 0},  {"+3", 0},   {"0x10", 0}, {"", 0}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    EXPECT_EQ(parseBoardCount(entry.text).value_or(0), entry.count);
  }
}

class SimulationSettingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kqvyrbd-setting-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  // A board directory that counts as saved (its contents are not read here).
  void saveBoard(unsigned number) {
    fs::create_directories(directory_ / ("board" + std::to_string(number)));
    std::ofstream(directory_ / ("board" + std::to_string(number)) / "board.txt") << "x\n";
  }

  fs::path directory_;
};

TEST_F(SimulationSettingDirectory, CountComesFromTheVariableThenTheSavedBoardsThenTwo) {
  const std::string directory = directory_.string();
  const auto boards = [](const tSettingOrProblem& result) {
    EXPECT_FALSE(result.problem.has_value());
    return result.setting ? result.setting->boardCount : 999u;
  };
  EXPECT_EQ(boards(resolveSimulationSetting(nullptr, nullptr, 0)), 0u);
  EXPECT_EQ(boards(resolveSimulationSetting("", "", 2)), 2u);  // empty is unset
  EXPECT_EQ(boards(resolveSimulationSetting("3", nullptr, 0)), 3u);
  EXPECT_EQ(boards(resolveSimulationSetting(nullptr, directory.c_str(), 0)), 2u);
  saveBoard(1);
  saveBoard(2);
  saveBoard(3);
  saveBoard(5);  // after a gap: not counted
  EXPECT_EQ(boards(resolveSimulationSetting(nullptr, directory.c_str(), 0)), 3u);
  const auto explicitCount = resolveSimulationSetting("7", directory.c_str(), 0);
  EXPECT_EQ(boards(explicitCount), 7u);
  EXPECT_EQ(explicitCount.setting->directory, directory);
}

TEST(SimulationSetting, AMalformedCountNamesTheVariableAndLeavesNoSetting) {
  const auto result = resolveSimulationSetting("65", "/some/where", 2);
  EXPECT_FALSE(result.setting.has_value());
  ASSERT_TRUE(result.problem.has_value());
  EXPECT_EQ(result.problem->variable, kSimulateVariable);
  EXPECT_EQ(result.problem->value, "65");
  EXPECT_EQ(result.problem->reason, "not a number of boards from 1 to 64");
}

}  // namespace
}  // namespace kqvexilbdu::emu
