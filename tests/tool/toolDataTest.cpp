// Data through the tool and back: SDRAM and flash round trips, a refused write, a
// reconfiguration, and the state directory that carries boards from one run to the next.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

std::string andOf(const std::string& first, const std::string& second) {
  std::string result(first.size(), '\0');
  for (size_t i = 0; i < first.size(); ++i) {
    result[i] = static_cast<char>(static_cast<uint8_t>(first[i]) & static_cast<uint8_t>(second[i]));
  }
  return result;
}

TEST_F(ToolTest, SdramFileWrittenInOneRunIsReadBackIdenticalInTheNext) {
  const std::string data = randomBytes(300001, 1);
  writeFile("data.bin", data);
  tRun run = onBoards({"sdram", "write", "--rin", "1", "--address", "0x1003", "--in", "data.bin",
                       "--key-file", "board.key"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  run = onBoards({"sdram", "read", "--rin", "1", "--address", "0x1003", "--length", "300001",
                  "--out", "back.bin"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  EXPECT_EQ(readFile("back.bin"), data);

  // The same through stdin and stdout; the report then goes to stderr.
  const std::string small = randomBytes(4099, 2);
  writeFile("small.bin", small);
  run = onBoards({"sdram", "write", "--serial", "0x4B51560000020002", "--address", "1M", "--in",
                  "-", "--key-file", "board.key"},
                 "small.bin");
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  run = onBoards(
      {"sdram", "read", "--rin", "2", "--address", "0x100000", "--length", "4099", "--out", "-"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.err;
  EXPECT_EQ(run.out, small);
  EXPECT_NE(run.err.find("0 success"), std::string::npos) << run.err;
}

TEST_F(ToolTest, FlashRoundTripAndWriteWithoutClearOnlyClearsBits) {
  const std::string first = randomBytes(8192, 3);
  const std::string second = randomBytes(8192, 4);
  writeFile("first.bin", first);
  writeFile("second.bin", second);
  const std::vector<std::string> place = {"--rin", "1", "--bank", "1", "--offset", "0x10000"};
  auto command = [&](std::vector<std::string> words, std::vector<std::string> more) {
    words.insert(words.end(), place.begin(), place.end());
    words.insert(words.end(), more.begin(), more.end());
    return onBoards(words);
  };
  const std::vector<std::string> read = {"--length", "8K", "--out", "back.bin"};

  ASSERT_EQ(command({"flash", "clear"}, {"--length", "64K", "--key-file", "board.key"}).exitCode,
            kExitSuccess);
  ASSERT_EQ(command({"flash", "read"}, read).exitCode, kExitSuccess);
  EXPECT_EQ(readFile("back.bin"), std::string(8192, '\xFF'));

  ASSERT_EQ(command({"flash", "write"}, {"--in", "first.bin", "--key-file", "board.key"}).exitCode,
            kExitSuccess);
  ASSERT_EQ(command({"flash", "read"}, read).exitCode, kExitSuccess);
  EXPECT_EQ(readFile("back.bin"), first);

  // Over flash that was not cleared: the read-back shows the difference (exit 2), and what
  // the flash holds is old AND new, whether verified or not.
  ASSERT_EQ(command({"flash", "write"}, {"--in", "second.bin", "--key-file", "board.key"}).exitCode,
            kExitError);
  ASSERT_EQ(
      command({"flash", "write"}, {"--in", "second.bin", "--no-verify", "--key-file", "board.key"})
          .exitCode,
      kExitSuccess);
  ASSERT_EQ(command({"flash", "read"}, read).exitCode, kExitSuccess);
  const std::string both = readFile("back.bin");
  EXPECT_EQ(both, andOf(first, second));
  EXPECT_NE(both, second);
}

TEST_F(ToolTest, WriteWithWrongKeyIsRefusedAndChangesNothing) {
  const std::string original = randomBytes(1000, 5);
  writeFile("original.bin", original);
  writeFile("other.bin", randomBytes(1000, 6));
  ASSERT_EQ(onBoards({"sdram", "write", "--rin", "2", "--address", "0", "--in", "original.bin",
                      "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);

  runner_->setVariable("WRONG_KEY", "not the board's key");
  const tRun refused = onBoards({"sdram", "write", "--rin", "2", "--address", "0", "--in",
                                 "other.bin", "--key-env", "WRONG_KEY"});
  EXPECT_EQ(refused.exitCode, kExitError);
  EXPECT_NE(refused.out.find("-420003 kDriverStatusKeyRefused"), std::string::npos) << refused.out;

  ASSERT_EQ(onBoards({"sdram", "read", "--rin", "2", "--address", "0", "--length", "1000", "--out",
                      "back.bin"})
                .exitCode,
            kExitSuccess);
  EXPECT_EQ(readFile("back.bin"), original);
}

TEST_F(ToolTest, ReconfiguredBoardIsFoundAgain) {
  ASSERT_EQ(runner_
                ->run({"image", "make", "--kind", "fpga", "--image-version", "0x00020007", "--size",
                       "128K", "--out", "design.img"})
                .exitCode,
            kExitSuccess);
  ASSERT_EQ(onBoards({"fpga", "load", "--rin", "2", "--in", "design.img", "--flag", "1",
                      "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);

  // The tool waits until the library finds the board again.
  const tJson reconfigured = jsonOnBoards(
      {"reconfigure", "sdram", "--rin", "2", "--address", "0x18000000", "--key-file", "board.key"});
  EXPECT_EQ(reconfigured["status"]["code"].number, 0);
  EXPECT_TRUE(reconfigured["foundAgain"].boolean);
  EXPECT_EQ(jsonOnBoards({"bar", "read", "--rin", "2", "--offset", "0x24"})["value"].number,
            0x00020007);

  // From flash, without waiting: the next run meets the board with its new image.
  ASSERT_EQ(onBoards({"flash", "write", "--rin", "1", "--bank", "3", "--offset", "0", "--in",
                      "design.img", "--flag2", "1", "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);
  const tJson fromFlash = jsonOnBoards({"reconfigure", "flash", "--rin", "1", "--bank", "3",
                                        "--offset", "0", "--no-wait", "--key-file", "board.key"});
  EXPECT_FALSE(fromFlash.has("foundAgain"));
  const tJson list = jsonOnBoards({"list"});
  ASSERT_EQ(list["boards"].items.size(), 2u);
  for (const auto& board : list["boards"].items) EXPECT_EQ(board["status"]["code"].number, 0);
  EXPECT_EQ(jsonOnBoards({"bar", "read", "--rin", "1", "--offset", "0x20"})["value"].number, 1);
}

// Runs share a state directory: none holds it for its life, and a program holding the
// directory's lock (one making boards there) holds up no run on the boards already made.
TEST_F(ToolTest, StateDirectoryIsSharedByRunsAtOnce) {
  ASSERT_EQ(onBoards({"--simulate", "3", "list"}).exitCode, kExitSuccess);
  const std::string lockPath = file("boards").string();
  const int lock = ::open(lockPath.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const tRun written = onBoards({"bar", "write", "--rin", "2", "--offset", "0x44", "--value", "7",
                                 "--key-file", "board.key"});
  const tJson read = jsonOnBoards({"bar", "read", "--rin", "2", "--offset", "0x44"});
  ::close(lock);
  EXPECT_EQ(written.exitCode, kExitSuccess) << written.err;
  EXPECT_EQ(read["value"].number, 7);

  // The directory remembers how many boards it holds.
  EXPECT_EQ(jsonOnBoards({"list"})["boards"].items.size(), 3u);
}

// The tool takes its boards from the variables that every application of the library
// reads; its options replace them, and it tells their problems as its own errors.
TEST_F(ToolTest, TheSimulationVariablesChooseTheBoardsUnlessAnOptionDoes) {
  runner_->setVariable("KQVYRBD_SIMULATE", "5");
  const tJson five = parseObject(runner_->run({"--json", "list"}).out);
  ASSERT_EQ(five["boards"].items.size(), 5u);
  // Listed as the library's enumeration finds them: RIN N behind board N's interface path.
  for (size_t index = 0; index < 5; ++index) {
    const tJson& board = five["boards"].items[index];
    EXPECT_EQ(board["rin"].number, static_cast<double>(index + 1));
    EXPECT_NE(board["interfacePath"].text.find("#board" + std::to_string(index + 1) + "#"),
              std::string::npos)
        << board["interfacePath"].text;
  }
  EXPECT_EQ(
      parseObject(runner_->run({"--json", "--simulate", "64", "list"}).out)["boards"].items.size(),
      64u);

  runner_->setVariable("KQVYRBD_SIMULATE", "");
  runner_->setVariable("KQVYRBD_SIM_DIR", file("shared").string());
  ASSERT_EQ(runner_
                ->run({"bar", "write", "--rin", "2", "--offset", "0x40", "--value", "0x5EED",
                       "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);
  runner_->setVariable("KQVYRBD_SIM_DIR", "");
  const tRun read = runner_->run(
      {"--json", "--sim-dir", "shared", "bar", "read", "--rin", "2", "--offset", "0x40"});
  EXPECT_EQ(parseObject(read.out)["value"].number, 0x5EED);

  runner_->setVariable("KQVYRBD_SIMULATE", "many");
  const tRun refused = runner_->run({"list"});
  EXPECT_EQ(refused.exitCode, kExitError);
  EXPECT_EQ(
      refused.err,
      "kqvyrbd: cannot set up the simulated boards of KQVYRBD_SIMULATE=\"many\": not a number "
      "of boards from 1 to 64\n");
  // The demo makes boards of its own and leaves the variables alone.
  EXPECT_EQ(runner_->run({"demo"}).exitCode, kExitSuccess);
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
