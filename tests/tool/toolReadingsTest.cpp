// Readings as they are: healthy fresh boards, a sensor fault only when asked for, and no
// value shown for a reading whose call failed.
#include <regex>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

TEST_F(ToolTest, FreshBoardsAreHealthyAndASensorFaultComesOnlyWhenAsked) {
  const tRun fresh = onBoards({"sensors"});
  EXPECT_EQ(fresh.exitCode, kExitSuccess) << fresh.out << fresh.err;
  EXPECT_FALSE(contains(fresh.out, "\u2014")) << fresh.out;  // every reading has its value
  const tRun monitor = onBoards({"monitor", "--count", "2", "--interval", "100"});
  EXPECT_EQ(monitor.exitCode, kExitSuccess) << monitor.out << monitor.err;

  // The sensor-fault register drives counter 3 out of the library's range.
  ASSERT_EQ(onBoards({"bar", "write", "--rin", "2", "--offset", "0x100", "--value", "1",
                      "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);
  const tJson faulty = jsonOnBoards({"sensors", "--rin", "2"}, kExitError);
  ASSERT_EQ(faulty["readings"].items.size(), 10u);
  for (const auto& reading : faulty["readings"].items) {
    const bool runaway = reading["sensor"].text == "frequency" && reading["channel"].number == 3;
    SCOPED_TRACE(reading["sensor"].text + std::to_string(reading["channel"].number));
    EXPECT_EQ(reading["status"]["code"].number, runaway ? -410011 : 0);
    // The runaway counter's reading comes with the library's range error: shown with it.
    EXPECT_EQ(reading["reading"].type, tJson::eType::kNumber);
    if (runaway) {
      EXPECT_GT(reading["reading"].number, 333330000);
    }
  }
  EXPECT_EQ(faulty["status"]["code"].number, -410011);
  const tRun text = onBoards({"freq", "--rin", "2", "--channel", "3"});
  EXPECT_EQ(text.exitCode, kExitError);
  EXPECT_TRUE(std::regex_search(text.out, std::regex("reading          [0-9]{9}\n"))) << text.out;
  EXPECT_TRUE(contains(text.out, "-410011")) << text.out;
  // A read that gave no value shows none: a register beyond the BAR.
  const tRun bar = onBoards({"bar", "read", "--rin", "1", "--offset", "0x1000"});
  EXPECT_EQ(bar.exitCode, kExitError);
  EXPECT_TRUE(contains(bar.out, "value            \u2014\n")) << bar.out;
  EXPECT_EQ(onBoards({"sensors", "--rin", "1"}).exitCode, kExitSuccess);  // board 1 is fine
}

TEST_F(ToolTest, AMissingBoardIsOneErrorWithoutReadings) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"sensors", "--rin", "3"},
        {"temp", "--rin", "3"},
        {"monitor", "--rin", "3", "--count", "2", "--interval", "100"}}) {
    SCOPED_TRACE(command.front());
    const tRun run = onBoards(command);
    EXPECT_EQ(run.exitCode, kExitError);
    EXPECT_EQ(run.out,
              "rin              3\nstatus           -410019 kVyrStatusBoardNotFound (no board has "
              "the requested RIN or serial number)\n");
  }
  const tJson missing = jsonOnBoards({"sensors", "--rin", "3"}, kExitError);
  EXPECT_FALSE(missing.has("readings"));
  EXPECT_EQ(missing["status"]["code"].number, -410019);
}

TEST_F(ToolTest, InfoShowsWhereABoardIsAndWhatItRuns) {
  const tJson info = jsonOnBoards({"info", "--rin", "2"});
  EXPECT_EQ(info["serialNumber"].text, "0x4B51560000020002");
  EXPECT_TRUE(contains(info["interfacePath"].text, "#board2#")) << info["interfacePath"].text;
  ASSERT_EQ(info["registers"].items.size(), 6u);
  EXPECT_EQ(info["registers"].items[0]["value"].number, 0x1D0FC0DE);  // the board id
  EXPECT_EQ(info["registers"].items[1]["value"].number, 0x00010002);  // its firmware
  const tRun missing = onBoards({"info", "--rin", "5"});
  EXPECT_EQ(missing.exitCode, kExitError);
  EXPECT_EQ(missing.out,
            "rin              5\nstatus           -410019 kVyrStatusBoardNotFound (no board has "
            "the requested RIN or serial number)\n");

  // --version: the tool's, and the version that the loaded library's file carries.
  const tRun version = runner_->run({"--version"});
  EXPECT_EQ(version.exitCode, kExitSuccess);
  EXPECT_TRUE(
      std::regex_search(version.out, std::regex("^kqvyrbd [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                "kqVyrBDu library [0-9]+\\.[0-9]+\\.[0-9]+ \\(.*"
                                                "libkqVyrBDu\\.so[^)]*\\)\n$")))
      << version.out;
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
