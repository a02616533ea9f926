// Whole sessions: the guided tour, a monitor stopped with Ctrl-C, a key typed at the prompt,
// and the key, which no output of any of them shows.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/tool/toolTest.h"

extern char** environ;

namespace kqvexilbdu::tool::test {
namespace {

TEST_F(ToolTest, DemoCallsEveryFunctionAndSucceedsInSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const tRun text = runner_->run({"demo"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text.exitCode, kExitSuccess) << text.out << text.err;
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  EXPECT_TRUE(contains(text.out, "Step 1. Find the boards")) << text.out;
  EXPECT_FALSE(contains(text.out, "UNEXPECTED")) << text.out;
  // Its closing lines point to the command that checks a board.
  std::string flat = text.out;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_TRUE(contains(flat, "To check whether a board is healthy, run 'kqvyrbd validate'"))
      << text.out;

  const tRun json = runner_->run({"--json", "demo"});
  ASSERT_EQ(json.exitCode, kExitSuccess) << json.err;
  const tJson tour = parseObject(json.out);
  EXPECT_EQ(tour["functionCount"].number, 18);
  EXPECT_EQ(tour["surpriseCount"].number, 0);
  EXPECT_GE(tour["steps"].items.size(), 10u);
  for (const auto& step : tour["steps"].items) {
    EXPECT_FALSE(step["title"].text.empty());
    EXPECT_FALSE(step["calls"].items.empty()) << step["title"].text;
  }
}

// "2026-12-25T21:15" for a time: the minute of an RFC 3339 time in UTC.
std::string utcMinute(std::time_t time) {
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &parts);
  return text;
}

TEST_F(ToolTest, MonitorWritesJsonLinesAsItRunsUntilItsCountOrCtrlC) {
  const std::time_t before = std::time(nullptr);
  const tRun counted = onBoards({"--json", "monitor", "--count", "3", "--interval", "100",
                                 "--sensor", "temp", "--channel", "0"});
  ASSERT_EQ(counted.exitCode, kExitSuccess) << counted.err;
  const std::vector<tJson> lines = parseLines(counted.out);
  ASSERT_EQ(lines.size(), 3u * 2 + 1);  // a line per reading of each of two boards, a summary
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["type"].text, "samples");
    EXPECT_EQ(lines[i]["sample"].number, static_cast<double>(i / 2 + 1));
    EXPECT_EQ(lines[i]["status"]["code"].number, 0);
    // The wall-clock time of the sample, beside the seconds since the first one.
    const std::string& stamp = lines[i]["timestamp"].text;
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << stamp;
    const std::string minute = stamp.substr(0, 16);
    EXPECT_TRUE(minute == utcMinute(before) || minute == utcMinute(std::time(nullptr))) << stamp;
    EXPECT_EQ(lines[i]["elapsedSeconds"].type, tJson::eType::kNumber);
  }
  EXPECT_EQ(lines.back()["type"].text, "summary");
  EXPECT_EQ(lines.back()["sampleCount"].number, 3);
  EXPECT_FALSE(lines.back()["interrupted"].boolean);
  EXPECT_EQ(lines.back()["exitCode"].number, 0);

  // Without a count it runs until interrupted; each line can be read while it runs.
  const pid_t monitor = runner_->start({"--json", "--simulate", "1", "monitor", "--sensor",
                                        "temperature", "--channel", "0", "--interval", "100"},
                                       "monitor");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<tJson> early;
  while (early.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string sofar = runner_->outputSoFar("monitor");
    early = parseLines(sofar.substr(0, sofar.rfind('\n') + 1));
  }
  ASSERT_EQ(early.size(), 2u) << "no JSON lines while the monitor ran";
  EXPECT_EQ(early[1]["sample"].number, 2);
  ASSERT_EQ(::kill(monitor, SIGINT), 0);
  const tRun run = runner_->finish(monitor, "monitor");
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.err;
  const std::vector<tJson> all = parseLines(run.out);
  ASSERT_GE(all.size(), 3u);
  EXPECT_TRUE(all.back()["interrupted"].boolean);
  EXPECT_EQ(all.back()["sampleCount"].number, static_cast<double>(all.size() - 1));
}

// A reader that stops early ends the monitor, quietly: the text table and JSON Lines alike.
TEST_F(ToolTest, MonitorEndsQuietlyWhenItsReaderStops) {
  for (const std::string json : {"", "--json "}) {
    SCOPED_TRACE(json);
    const std::string shown =
        runShell("/bin/bash", "'" KQVYRBD_TOOL_PATH "' " + json +
                                  "--simulate 1 monitor --interval 100 2>monitor.err | head -n 3\n"
                                  "echo \"exit ${PIPESTATUS[0]}\"\n");
    EXPECT_TRUE(contains(shown, "\nexit 2\n")) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 4) << shown;
    EXPECT_EQ(readFile("monitor.err"), "");
  }
}

// Whatever the tool writes itself (help, versions, documents, reports, refusals) that
// does not reach stdout ends it with exit 2 and the reason; a reader that has gone ends
// it quietly with exit 2.
TEST_F(ToolTest, OwnOutputThatCannotBeWrittenIsExit2WithTheReason) {
  // Runs its arguments with stdout a pipe whose reader has already gone.
  const std::string kOnClosedPipe =
      "import os, subprocess, sys\n"
      "reader, writer = os.pipe()\n"
      "os.close(reader)\n"
      "sys.exit(subprocess.call(sys.argv[1:], stdout=writer))";
  // Each line, and what it says on stderr besides.
  const std::pair<const char*, const char*> lines[] = {
      {"--help", ""},
      {"--version", ""},
      {"--generate man", ""},
      {"--simulate 1 list", ""},
      {"--json --simulate 1 list", ""},
      {"--json --simulate 1 list --bogus",
       "kqvyrbd: unknown option '--bogus' for 'list'\nRun 'kqvyrbd list --help' for usage.\n"},
  };
  for (const auto& [line, said] : lines) {
    SCOPED_TRACE(line);
    const std::string shown =
        runShell("/bin/bash", "'" KQVYRBD_TOOL_PATH "' " + std::string(line) +
                                  " >/dev/full 2>full.err; echo \"exit $?\"\n"
                                  "python3 -c '" +
                                  kOnClosedPipe + "' '" KQVYRBD_TOOL_PATH "' " + line +
                                  " 2>closed.err; echo \"exit $?\"\n");
    EXPECT_EQ(shown, "exit 2\nexit 2\n");
    EXPECT_EQ(readFile("full.err"),
              std::string(said) + "kqvyrbd: cannot write the output: No space left on device\n");
    EXPECT_EQ(readFile("closed.err"), said);
  }
}

TEST_F(ToolTest, KeyPromptReadsTheKeyWithoutEcho) {
  const auto [shown, exitCode] = runOnTerminal(
      {"bar", "write", "--rin", "1", "--offset", "0x44", "--value", "7", "--key-prompt"},
      directory_, std::string(kBoardKey) + "\n");
  EXPECT_EQ(exitCode, kExitSuccess) << shown;
  EXPECT_TRUE(contains(shown, "0 success")) << shown;
  EXPECT_FALSE(contains(shown, kBoardKey)) << shown;
  // Ctrl+D (or Return alone) at the prompt is no key: refused before a request is made.
  const auto [empty, emptyExit] = runOnTerminal(
      {"bar", "write", "--rin", "1", "--offset", "0x44", "--value", "7", "--key-prompt"},
      directory_, "\x04");
  EXPECT_EQ(emptyExit, kExitUsage) << empty;
  EXPECT_TRUE(contains(empty, "the key from the prompt is empty")) << empty;
}

// The guards against a dump of the key hold from the moment a key source is on the command
// line, before the key is read: here while the tool still waits for its input.
TEST_F(ToolTest, NoCoreFileFromTheMomentAKeySourceIsNamed) {
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max != RLIM_INFINITY && core.rlim_max < (1u << 20)) GTEST_SKIP() << "no cores";
  const rlimit allowed{1u << 20, core.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &allowed), 0);
  ASSERT_EQ(::mkfifo(file("input").c_str(), 0600), 0);
  runner_->setVariable("BOARD_KEY", kBoardKey);
  const pid_t tool = runner_->start({"--sim-dir", "boards", "sdram", "write", "--rin", "1",
                                     "--address", "0", "--in", "input", "--key-env", "BOARD_KEY"},
                                    "write");
  ::setrlimit(RLIMIT_CORE, &core);
  const std::string limits = "/proc/" + std::to_string(tool) + "/limits";
  const std::regex coreLimit("Max core file size +([0-9]+|unlimited) ");
  std::smatch found;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {  // the child's limits are the test's until the tool has set its own
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    text = readWholeFile(limits);
  } while (std::regex_search(text, found, coreLimit) && found[1] != "0" &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(found[1], "0") << text;
  // The input was never opened by a writer: the key not read yet. Give it one to end.
  { std::ofstream(file("input")) << "data"; }
  const tRun run = runner_->finish(tool, "write");
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
}

TEST_F(ToolTest, KeyNeverAppearsInAnyOutput) {
  runner_->setVariable("BOARD_KEY", kBoardKey);
  writeFile("data.bin", randomBytes(64, 7));
  std::string everything;
  auto keep = [&](const tRun& run) { everything += run.out + run.err; };
  const std::vector<std::vector<std::string>> writes = {
      {"bar", "write", "--rin", "1", "--offset", "0x40", "--value", "1", "--key-file", "board.key"},
      {"sdram", "write", "--rin", "1", "--address", "0", "--in", "data.bin", "--key-env",
       "BOARD_KEY"},
      {"threshold", "--rin", "2", "--value", "95", "--key-env", "BOARD_KEY"},
      {"flash", "clear", "--rin", "1", "--bank", "0", "--offset", "0", "--length", "1",
       "--key-file", "board.key"},
  };
  for (const auto& write : writes) {
    const tRun text = onBoards(write);
    EXPECT_EQ(text.exitCode, kExitSuccess) << text.out << text.err;
    keep(text);
    std::vector<std::string> json = write;
    json.insert(json.begin(), "--json");
    keep(onBoards(json));
  }
  runner_->setVariable("WRONG_KEY", std::string(kBoardKey) + "-but-wrong");
  keep(onBoards({"bar", "write", "--rin", "1", "--offset", "0x40", "--value", "2", "--key-env",
                 "WRONG_KEY"}));
  keep(runner_->run({"demo"}));
  keep(runner_->run({"--json", "demo"}));
  EXPECT_FALSE(contains(everything, kBoardKey));
  EXPECT_TRUE(contains(everything, "kDriverStatusKeyRefused"));  // the refused write was made

  // Nor does the boards' state directory keep it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(file("boards"))) {
    if (entry.is_regular_file()) {
      EXPECT_FALSE(contains(readWholeFile(entry.path()), kBoardKey)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
