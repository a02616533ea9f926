// validate on simulated boards: healthy boards pass, what a board holds is the same after
// it, a fault fails the check that names it, and info shows the board's health.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

using namespace std::chrono_literals;

// The checks of one board in the JSON output, by name.
std::map<std::string, tJson> checksOf(const tJson& board) {
  std::map<std::string, tJson> checks;
  for (const auto& check : board["checks"].items) checks[check["check"].text] = check;
  return checks;
}

TEST_F(ToolTest, ValidatePassesHealthyBoardsAndSkipsTheSdramTestWithoutAKey) {
  const tJson withoutKey = jsonOnBoards({"validate"});
  ASSERT_EQ(withoutKey["boards"].items.size(), 2u);
  for (const auto& board : withoutKey["boards"].items) {
    SCOPED_TRACE(board["title"].text);
    const auto checks = checksOf(board);
    EXPECT_EQ(checks.size(), 9u);
    for (const auto& [name, check] : checks) {
      EXPECT_EQ(check["result"].text, name == "sdram" ? "SKIP" : "PASS")
          << name << ": " << check["measured"].text;
      EXPECT_EQ(check["durationMs"].type, tJson::eType::kNumber);
    }
    EXPECT_TRUE(contains(checks.at("sdram")["measured"].text, "needs the board's key"));
    EXPECT_EQ(board["result"].text, "PASS");
    EXPECT_FALSE(board.has("sdramReadBandwidthGiBPerSecond"));
  }
  EXPECT_EQ(withoutKey["result"].text, "PASS");

  const tRun text = onBoards({"validate", "--key-file", "board.key"});
  EXPECT_EQ(text.exitCode, kExitSuccess) << text.out << text.err;
  EXPECT_TRUE(contains(text.out, "\n  summary          9 of 9 checks passed\n")) << text.out;
  EXPECT_TRUE(contains(text.out, "; saved and put back, verified; write ")) << text.out;
  EXPECT_FALSE(contains(text.out + text.err, kBoardKey));

  const tJson withKey = jsonOnBoards({"validate", "--rin", "2", "--key-env", "KQVYRBD_SIM_KEY"});
  ASSERT_EQ(withKey["boards"].items.size(), 1u);
  const tJson& board = withKey["boards"].items[0];
  EXPECT_EQ(board["serialNumber"].text, "0x4B51560000020002");
  EXPECT_EQ(checksOf(board).at("sdram")["result"].text, "PASS");
  EXPECT_GT(board["sdramReadBandwidthGiBPerSecond"].number, 0.0);
  EXPECT_GT(board["sdramWriteBandwidthGiBPerSecond"].number, 0.0);
}

TEST_F(ToolTest, ValidateLeavesSdramFlashAndRegistersAsTheyWere) {
  // Around both ends of the scratch area and inside it, and in the flash sector it reads.
  const struct {
    const char* address;
    size_t length;
  } kPlaces[] = {{"0x07FFFF00", 4096}, {"0x08800001", 100000}, {"0x08FFFFF0", 64}};
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    writeFile("place" + std::to_string(i), randomBytes(kPlaces[i].length, 40 + i));
    ASSERT_EQ(onBoards({"sdram", "write", "--rin", "1", "--address", kPlaces[i].address, "--in",
                        "place" + std::to_string(i), "--key-file", "board.key"})
                  .exitCode,
              kExitSuccess);
  }
  writeFile("flash.bin", randomBytes(70000, 7));
  ASSERT_EQ(onBoards({"flash", "update", "--rin", "1", "--bank", "0", "--offset", "0", "--in",
                      "flash.bin", "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);
  ASSERT_EQ(onBoards({"bar", "write", "--rin", "1", "--offset", "0x40", "--value", "0xCAFEF00D",
                      "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);

  // The default area, and one of an odd address and length, whose last word is cut short.
  for (const std::vector<std::string>& area :
       {std::vector<std::string>{}, {"--sdram-address", "0x08800001", "--sdram-length", "99999"}}) {
    std::vector<std::string> command = {"validate", "--rin", "1", "--key-file", "board.key"};
    command.insert(command.end(), area.begin(), area.end());
    const tRun run = onBoards(command);
    EXPECT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  }
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    SCOPED_TRACE(kPlaces[i].address);
    ASSERT_EQ(onBoards({"sdram", "read", "--rin", "1", "--address", kPlaces[i].address, "--length",
                        std::to_string(kPlaces[i].length), "--out", "back"})
                  .exitCode,
              kExitSuccess);
    EXPECT_TRUE(readFile("back") == readFile("place" + std::to_string(i)));
  }
  ASSERT_EQ(onBoards({"flash", "read", "--rin", "1", "--bank", "0", "--offset", "0", "--length",
                      "70000", "--out", "back"})
                .exitCode,
            kExitSuccess);
  EXPECT_TRUE(readFile("back") == readFile("flash.bin"));
  EXPECT_EQ(jsonOnBoards({"bar", "read", "--rin", "1", "--offset", "0x40"})["value"].number,
            0xCAFEF00D);
}

TEST_F(ToolTest, ValidateFailsTheCheckThatNamesABoardsFault) {
  const struct {
    const char* fault;
    std::vector<std::string> cause;
    const char* failing;
    const char* measured;
  } kFaults[] = {
      {"runaway counter",
       {"bar", "write", "--rin", "2", "--offset", "0x100", "--value", "1"},
       "frequency",
       "channel 3: -410011 kVyrStatusFrequencyOutOfRange; read 250"},
      {"thermal shutdown",
       {"threshold", "--rin", "2", "--value", "40"},
       "thermal",
       "in thermal shutdown (shutdown threshold 40 °C)"},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.fault);
    std::filesystem::remove_all(file("boards"));
    std::vector<std::string> cause = fault.cause;
    cause.insert(cause.end(), {"--key-file", "board.key"});
    ASSERT_EQ(onBoards(cause).exitCode, kExitSuccess);

    const tJson run = jsonOnBoards({"validate"}, kExitError);
    ASSERT_EQ(run["boards"].items.size(), 2u);
    EXPECT_EQ(run["boards"].items[0]["result"].text, "PASS");  // board 1 is fine
    const tJson& faulty = run["boards"].items[1];
    EXPECT_EQ(faulty["result"].text, "FAIL");
    const tJson check = checksOf(faulty).at(fault.failing);
    EXPECT_EQ(check["result"].text, "FAIL");
    EXPECT_TRUE(contains(check["measured"].text, fault.measured)) << check["measured"].text;
    EXPECT_EQ(run["result"].text, "FAIL");

    const tRun text = onBoards({"validate", "--rin", "2"});
    EXPECT_EQ(text.exitCode, kExitError);
    EXPECT_TRUE(contains(text.out, std::string("\n  ") + fault.failing)) << text.out;
  }
  // The board in thermal shutdown, as info shows it.
  const tRun info = onBoards({"info", "--rin", "2"});
  EXPECT_EQ(info.exitCode, kExitSuccess) << info.err;
  EXPECT_TRUE(contains(info.out, "\nthermal shutdown yes\nshutdown threshold 40 °C\n")) << info.out;
  const tJson healthy = jsonOnBoards({"info", "--rin", "1"});
  EXPECT_EQ(healthy["thermalShutdown"].type, tJson::eType::kBool);
  EXPECT_FALSE(healthy["thermalShutdown"].boolean);
  EXPECT_EQ(healthy["shutdownThreshold"].number, 100);
  EXPECT_EQ(healthy["sensorFaults"].text, "none");
  EXPECT_EQ(healthy["runningImage"].text, "factory, version 0x00010000");
  EXPECT_EQ(healthy["reconfigurations"].number, 0);
}

constexpr const char* kKeptArea = "boards/validate-sdram-rin1.kept";

// Waits until the tool has kept the scratch area's bytes in their file: from then on its
// patterns are going to the board.
void awaitKeptArea(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "the area's bytes were never kept";
}

// Ctrl-C, SIGTERM and SIGHUP (a closed terminal) each stop validate the same way: the area
// is put back and verified before it ends, and its kept file goes. A second Ctrl-C waits
// until the area is back.
TEST_F(ToolTest, EveryWayOfStoppingValidatePutsTheAreaBack) {
  const std::string data = randomBytes(1u << 20, 21);
  writeFile("data.bin", data);
  ASSERT_NO_FATAL_FAILURE(writeSdram("0x10000000", "data.bin"));
  const struct {
    int signal;
    int times;
    const char* cause;
  } kStops[] = {{SIGINT, 2, "Ctrl-C"}, {SIGTERM, 1, "SIGTERM"}, {SIGHUP, 1, "SIGHUP"}};
  for (const auto& stop : kStops) {
    SCOPED_TRACE(stop.cause);
    // 256 MiB take seconds: the signal comes while the patterns are on the board.
    const pid_t tool = runner_->start({"--sim-dir", "boards", "validate", "--rin", "1",
                                       "--key-file", "board.key", "--sdram-length", "256M"},
                                      "validate");
    awaitKeptArea(file(kKeptArea));
    // The first of 256 MiB of patterns is being written now; the run says which it met.
    std::this_thread::sleep_for(100ms);
    for (int sent = 0; sent < stop.times; ++sent) ASSERT_EQ(::kill(tool, stop.signal), 0);
    const tRun run = runner_->finish(tool, "validate");
    EXPECT_EQ(run.exitCode, kExitError) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "  sdram          SKIP")) << run.out;  // not judged
    const std::string stopped = std::string("interrupted by ") + stop.cause;
    if (contains(run.out, stopped + " before the first pattern was written")) {
      EXPECT_TRUE(contains(run.out, "nothing was changed")) << run.out;
    } else {
      EXPECT_TRUE(contains(run.out, stopped + " after")) << run.out;
      EXPECT_TRUE(contains(run.out, "; saved and put back, verified")) << run.out;
    }
    EXPECT_FALSE(contains(run.out, "\n  flash")) << run.out;  // the checks left did not run
    EXPECT_TRUE(contains(run.err, "interrupted: the checks left were not run")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(file(kKeptArea)));
    ASSERT_EQ(onBoards({"sdram", "read", "--rin", "1", "--address", "0x10000000", "--length", "1M",
                        "--out", "back"})
                  .exitCode,
              kExitSuccess);
    EXPECT_TRUE(readFile("back") == data);
  }
}

// Killed at any moment (SIGKILL, a power cut), validate loses nothing: the bytes of its area
// are in their file before its first pattern, and the next run puts them back first.
TEST_F(ToolTest, AValidateKilledAtAnyMomentLosesNothingOnceRunAgain) {
  constexpr int kKills = 100;
  // Within the suite's CTest limit; on a loaded machine a try (a killed run, a whole run and
  // a read) takes half a second and more, so 100 kills may need a minute or two.
  constexpr auto kTimeLimit = 150s;
  const std::vector<std::string> validate = {"validate",   "--rin",          "1",
                                             "--key-file", "board.key",      "--sdram-address",
                                             "0x00100000", "--sdram-length", "1M"};
  const std::vector<std::string> read = {"sdram",      "read",     "--rin", "1",     "--address",
                                         "0x00100000", "--length", "1M",    "--out", "back.bin"};
  const std::string data = randomBytes(1u << 20, 31);
  writeFile("data.bin", data);
  ASSERT_NO_FATAL_FAILURE(writeSdram("0x00100000", "data.bin"));
  ASSERT_EQ(onBoards(validate).exitCode, kExitSuccess);  // the boards' first use, not timed
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(onBoards(validate).exitCode, kExitSuccess);
  const auto oneRun = std::chrono::steady_clock::now() - started;
  std::mt19937 random(9);
  int killed = 0, putBack = 0, tries = 0;
  const auto loopStart = std::chrono::steady_clock::now();
  for (; killed < kKills && std::chrono::steady_clock::now() - loopStart < kTimeLimit; ++tries) {
    std::vector<std::string> arguments = validate;
    arguments.insert(arguments.begin(), {"--sim-dir", "boards"});
    const pid_t process = runner_->start(arguments, "validate");
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(oneRun) *
                                std::uniform_real_distribution<double>(0.0, 1.0)(random));
    ::kill(process, SIGKILL);
    if (runner_->finish(process, "validate").exitCode == 128 + SIGKILL) ++killed;
    const tRun again = onBoards(validate);
    ASSERT_EQ(again.exitCode, kExitSuccess) << "try " << tries << ": " << again.out << again.err;
    if (contains(again.out, "first put back the 1.0 MiB")) ++putBack;
    ASSERT_FALSE(std::filesystem::exists(file(kKeptArea))) << "try " << tries;
    ASSERT_EQ(onBoards(read).exitCode, kExitSuccess);
    ASSERT_TRUE(readFile("back.bin") == data) << "try " << tries << " lost the area";
  }
  std::printf(
      "validate killed %d times in %d tries, %d put back by the next run (one run %lld ms)\n",
      killed, tries, putBack,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(oneRun).count()));
  EXPECT_GE(killed, kKills);
  EXPECT_GT(putBack, 0);
}

// What an interrupted validate kept blocks no other work: a read of the area says how to
// put it back, a write there puts it back first and says so, and the rest of SDRAM is free.
TEST_F(ToolTest, TheAreaAKilledValidateKeptIsPutBackBeforeItsSdramIsUsed) {
  const std::string data = randomBytes(1u << 20, 41);
  writeFile("data.bin", data);
  writeFile("small.bin", std::string(16, 'x'));
  ASSERT_NO_FATAL_FAILURE(writeSdram("0x08000000", "data.bin"));
  const pid_t tool = runner_->start({"--sim-dir", "boards", "validate", "--rin", "1", "--key-file",
                                     "board.key", "--sdram-length", "256M"},
                                    "validate");
  awaitKeptArea(file(kKeptArea));
  ::kill(tool, SIGKILL);
  ASSERT_EQ(runner_->finish(tool, "validate").exitCode, 128 + SIGKILL);

  const tRun elsewhere =
      onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "16"});
  EXPECT_EQ(elsewhere.exitCode, kExitSuccess) << elsewhere.err;
  const tRun reading =
      onBoards({"sdram", "read", "--rin", "1", "--address", "0x08000000", "--length", "16"});
  EXPECT_EQ(reading.exitCode, kExitError);
  EXPECT_TRUE(contains(reading.err,
                       "an interrupted validate left its test patterns in SDRAM "
                       "(256.0 MiB at 0x08000000)"))
      << reading.err;
  EXPECT_TRUE(contains(reading.err, "run 'kqvyrbd validate --rin 1' with the board's key"))
      << reading.err;
  const tRun writing = onBoards({"sdram", "write", "--rin", "1", "--address", "0x08000000", "--in",
                                 "small.bin", "--key-file", "board.key"});
  EXPECT_EQ(writing.exitCode, kExitSuccess) << writing.err;
  EXPECT_TRUE(contains(writing.out, "Put back first the 256.0 MiB at 0x08000000 of SDRAM"))
      << writing.out;
  EXPECT_FALSE(std::filesystem::exists(file(kKeptArea)));
  ASSERT_EQ(onBoards({"sdram", "read", "--rin", "1", "--address", "0x08000000", "--length", "1M",
                      "--out", "back"})
                .exitCode,
            kExitSuccess);
  EXPECT_TRUE(readFile("back") == std::string(16, 'x') + data.substr(16));
}

// A key the board refuses, or a board that takes no writes, changes nothing: the check says
// what refused the first write, keeps no file and claims nothing lost.
TEST_F(ToolTest, ValidateWhoseFirstWriteIsRefusedSaysSoAndKeepsNothing) {
  writeFile("wrong.key", "not the key\n");
  const tRun run =
      onBoards({"validate", "--rin", "1", "--key-file", "wrong.key", "--sdram-length", "1M"});
  EXPECT_EQ(run.exitCode, kExitError);
  EXPECT_TRUE(contains(run.out,
                       "the board took no write: writing walking ones at 0x08000000: "
                       "-420003 kDriverStatusKeyRefused"))
      << run.out;
  EXPECT_TRUE(contains(run.out, "nothing was changed")) << run.out;
  EXPECT_FALSE(contains(run.out, "NOT put back")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(file(kKeptArea)));
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("kqvyrbd-sdram-")) << entry.path();
  }
}

TEST_F(ToolTest, DestructiveValidateAsksFirstAndCoversAllOfSdram) {
  const struct {
    std::vector<std::string> words;
    const char* message;
  } kRefused[] = {
      {{"--destructive"}, "--destructive writes SDRAM and needs the board's key"},
      {{"--destructive", "--key-file", "board.key"}, "give --yes to go on without asking"},
      {{"--yes", "--key-file", "board.key"}, "--yes goes with --destructive"},
      {{"--rin", "1", "--serial", "1"}, "give --rin or --serial, not both"},
      {{"--sdram-length", "0"}, "--sdram-length must be at least 1 byte"},
      {{"--destructive", "--yes", "--sdram-length", "1M", "--key-file", "board.key"},
       "--destructive covers all of SDRAM"},
      {{"--key-file", "board.key", "--key-env", "KQVYRBD_SIM_KEY"}, "one key source"},
  };
  for (const auto& refused : kRefused) {
    std::vector<std::string> command = {"validate"};
    command.insert(command.end(), refused.words.begin(), refused.words.end());
    const tRun run = onBoards(command);
    SCOPED_TRACE(refused.message);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, refused.message)) << run.err;
  }
  // On a terminal it asks; any answer but "yes" checks nothing and writes nothing.
  writeFile("data.bin", randomBytes(4096, 3));
  ASSERT_NO_FATAL_FAILURE(writeSdram("0", "data.bin"));
  const auto [shown, exitCode] =
      runOnTerminal({"--sim-dir", "boards", "validate", "--destructive", "--key-file", "board.key"},
                    directory_, "no\n", "Type 'yes' to go on: ");
  EXPECT_EQ(exitCode, kExitError) << shown;
  EXPECT_TRUE(contains(shown,
                       "writes test patterns over all 512.0 MiB of SDRAM on 2 boards; what "
                       "SDRAM holds now is lost."))
      << shown;
  EXPECT_TRUE(contains(shown, "not confirmed: nothing was checked and nothing was written"))
      << shown;
  EXPECT_FALSE(contains(shown, "selection")) << shown;
  ASSERT_EQ(onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "4096", "--out",
                      "back"})
                .exitCode,
            kExitSuccess);
  EXPECT_TRUE(readFile("back") == readFile("data.bin"));

  const tRun missing = onBoards({"validate", "--rin", "7"});
  EXPECT_EQ(missing.exitCode, kExitError);
  EXPECT_TRUE(contains(missing.out, "-410019 kVyrStatusBoardNotFound")) << missing.out;

  // In memory: a state directory would keep all 512 MiB of patterns on the disk.
  const tRun run = runner_->run({"--json", "--simulate", "1", "validate", "--destructive", "--yes",
                                 "--key-file", "board.key"});
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  const tJson sdram = checksOf(parseObject(run.out)["boards"].items[0]).at("sdram");
  EXPECT_EQ(sdram["result"].text, "PASS") << sdram["measured"].text;
  EXPECT_TRUE(contains(sdram["measured"].text,
                       "512.0 MiB at 0x00000000: walking ones, address in "
                       "address, random"))
      << sdram["measured"].text;
  EXPECT_TRUE(contains(sdram["measured"].text, "destructive: SDRAM holds the test's patterns now"));
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
