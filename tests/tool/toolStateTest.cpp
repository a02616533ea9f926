// The tool and the state of the boards it works on: a flash update killed at any moment
// loses no byte it promised to keep, an output never replaces a state file, a change the
// boards cannot keep is reported with its cause, a fault for a board the state directory
// does not hold is refused, and no core dump can hold a key.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "tests/sim/rootFileSystem.h"
#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t kSector = 64 * 1024;

// A flash update of bank 1 from 0x18000 for three sectors' worth keeps 0x8000 bytes before
// and 0x8000 after; killed at random moments and run again, it always ends with the new
// contents between the kept bytes. Bounded in tries and in time; the kills land across the
// whole of a run (its length is measured first).
TEST_F(ToolTest, AFlashUpdateKilledAtAnyMomentFinishesWhenRunAgain) {
  constexpr int kTries = 50;
  constexpr auto kTimeLimit = 40s;  // within the case's 60-s limit
  const std::string before = randomBytes(4 * kSector, 11);
  const std::string after = randomBytes(3 * kSector, 12);
  writeFile("before.bin", before);
  writeFile("after.bin", after);
  const std::vector<std::string> update = {"flash",  "update",    "--rin",      "1",
                                           "--bank", "1",         "--offset",   "0x18000",
                                           "--in",   "after.bin", "--key-file", "board.key"};
  const std::vector<std::string> read = {"flash",    "read",    "--rin",    "1",
                                         "--bank",   "1",       "--offset", "0x10000",
                                         "--length", "0x40000", "--out",    "back.bin"};
  std::string wanted = before;
  wanted.replace(0x8000, after.size(), after);
  const auto prepare = [&] {
    std::filesystem::remove_all(file("boards"));
    const tRun written = onBoards({"flash", "write", "--rin", "1", "--bank", "1", "--offset",
                                   "0x10000", "--in", "before.bin", "--key-file", "board.key"});
    ASSERT_EQ(written.exitCode, kExitSuccess) << written.err;
  };
  prepare();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(onBoards(update).exitCode, kExitSuccess);
  const auto oneRun = std::chrono::steady_clock::now() - started;
  std::mt19937 random(5);
  int killed = 0, resumed = 0, tries = 0;
  const auto loopStart = std::chrono::steady_clock::now();
  for (; tries < kTries && std::chrono::steady_clock::now() - loopStart < kTimeLimit; ++tries) {
    prepare();
    std::vector<std::string> arguments = update;
    arguments.insert(arguments.begin(), {"--sim-dir", "boards"});
    const pid_t process = runner_->start(arguments, "update");
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(oneRun) *
                                std::uniform_real_distribution<double>(0.0, 1.1)(random));
    ::kill(process, SIGKILL);
    const tRun cut = runner_->finish(process, "update");
    if (cut.exitCode == 128 + SIGKILL) ++killed;
    const tRun again = onBoards(update);
    ASSERT_EQ(again.exitCode, kExitSuccess) << "try " << tries << ": " << again.out << again.err;
    if (contains(again.out, "finishing an interrupted update")) ++resumed;
    ASSERT_EQ(onBoards(read).exitCode, kExitSuccess);
    ASSERT_TRUE(readFile("back.bin") == wanted) << "try " << tries << " lost kept bytes";
    EXPECT_FALSE(std::filesystem::exists(file("boards/flash-update-rin1-bank1.kept")));
  }
  std::printf(
      "flash update killed %d times in %d tries, %d finished from the kept bytes "
      "(one run %lld ms)\n",
      killed, tries, resumed,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(oneRun).count()));
  EXPECT_GT(killed, 0);
}

// Ctrl-C during an update waits until the kept bytes are back, then stops the writes: the
// message says that the range is erased now and that the same update finishes it, which it
// does.
TEST_F(ToolTest, AnInterruptedFlashUpdateSaysTheRangeIsErasedAndHowToFinishIt) {
  const std::string data = randomBytes(3u << 20, 5);
  writeFile("image.bin", data);
  ASSERT_EQ(onBoards({"list"}).exitCode, kExitSuccess);
  // The clear answers late, so that Ctrl-C comes while the update holds its kept bytes.
  ASSERT_EQ(onBoards({"sim", "fault", "add", "--rin", "1", "--request", "clearFlash", "--delay-ms",
                      "300", "--times", "1"})
                .exitCode,
            kExitSuccess);
  const std::vector<std::string> update = {"flash",  "update",    "--rin",      "1",
                                           "--bank", "1",         "--offset",   "0x100",
                                           "--in",   "image.bin", "--key-file", "board.key"};
  std::vector<std::string> arguments = update;
  arguments.insert(arguments.begin(), {"--json", "--sim-dir", "boards"});
  const pid_t process = runner_->start(arguments, "update");
  const std::string keptFile = file("boards/flash-update-rin1-bank1.kept");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(keptFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(std::filesystem::exists(keptFile));  // EXPECT: finish() reaps the tool
  ::kill(process, SIGINT);
  const tRun stopped = runner_->finish(process, "update");
  EXPECT_EQ(stopped.exitCode, kExitError) << stopped.out << stopped.err;
  EXPECT_TRUE(contains(stopped.err, "of 3145728 bytes were written to flash"));
  EXPECT_TRUE(contains(stopped.err, "to 0x00300100 of bank 1 is erased now")) << stopped.err;
  EXPECT_TRUE(contains(stopped.err, "run the same flash update again to finish it")) << stopped.err;
  EXPECT_FALSE(std::filesystem::exists(keptFile));

  ASSERT_EQ(onBoards(update).exitCode, kExitSuccess);
  ASSERT_EQ(onBoards({"flash", "read", "--rin", "1", "--bank", "1", "--offset", "0x100", "--length",
                      std::to_string(data.size()), "--out", "back.bin"})
                .exitCode,
            kExitSuccess);
  EXPECT_TRUE(readFile("back.bin") == data);
}

// A kept-bytes file of another update, or a damaged one, stops the update before anything
// is cleared; the file stays for the user to decide.
TEST_F(ToolTest, AFlashUpdateRefusesKeptBytesItCannotUse) {
  writeFile("after.bin", randomBytes(100, 3));
  ASSERT_EQ(onBoards({"list"}).exitCode, kExitSuccess);
  const std::vector<std::string> update = {"flash",  "update",    "--rin",      "1",
                                           "--bank", "2",         "--offset",   "0x100",
                                           "--in",   "after.bin", "--key-file", "board.key"};
  writeFile("boards/flash-update-rin1-bank2.kept", "KQVKEPT1 but nothing that adds up");
  const tRun damaged = onBoards(update);
  EXPECT_EQ(damaged.exitCode, kExitError);
  EXPECT_TRUE(contains(damaged.err, "is damaged or not the file of an interrupted flash update"))
      << damaged.err;
  EXPECT_EQ(readFile("boards/flash-update-rin1-bank2.kept"), "KQVKEPT1 but nothing that adds up");
}

// --out never names a file of the state in use: the boards' folder and the directory are
// refused, and the state is as it was.
TEST_F(ToolTest, AnOutputNeverReplacesAStateFile) {
  ASSERT_EQ(onBoards({"sdram", "write", "--rin", "1", "--address", "0", "--in", "board.key",
                      "--key-file", "board.key"})
                .exitCode,
            kExitSuccess);
  for (const char* out : {"boards/board1/sdram.memory", "boards/board1/board.txt",
                          "boards/notes.bin", "./boards/../boards/board2/flash.memory"}) {
    SCOPED_TRACE(out);
    const tRun refused =
        onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "16", "--out", out});
    EXPECT_EQ(refused.exitCode, kExitUsage) << refused.err;
    EXPECT_TRUE(contains(refused.err, "state directory")) << refused.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file("boards/notes.bin")));
  // The same one check for every command that writes a file, through a link too.
  std::filesystem::create_symlink("boards/board1/sdram.memory", file("innocent.bin"));
  const std::string memory = readFile("boards/board1/sdram.memory");
  for (const char* out : {"boards/board1/sdram.memory", "innocent.bin"}) {
    SCOPED_TRACE(out);
    const tRun image = runner_->run(
        {"--sim-dir", "boards", "image", "make", "--kind", "fpga", "--size", "16", "--out", out});
    EXPECT_EQ(image.exitCode, kExitUsage) << image.err;
    EXPECT_TRUE(contains(image.err, "state directory")) << image.err;
  }
  EXPECT_TRUE(readFile("boards/board1/sdram.memory") == memory);
  const tRun read = onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "8"});
  EXPECT_EQ(read.exitCode, kExitSuccess) << read.err;
  EXPECT_EQ(onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "8", "--out",
                      "elsewhere.bin"})
                .exitCode,
            kExitSuccess);
  EXPECT_EQ(readFile("elsewhere.bin"), std::string(kBoardKey).substr(0, 8));
}

// --out through a symbolic link replaces the link's target in its folder and keeps the link;
// a replaced file keeps its mode; a FIFO and stdout by name are written in place.
TEST_F(ToolTest, AnOutputIsWrittenThroughLinksAndIntoWhatIsNotAFile) {
  writeFile("data.bin", "sixteen bytes...");
  writeSdram("0", "data.bin");
  const std::vector<std::string> read = {"sdram", "read",     "--rin", "1",    "--address",
                                         "0",     "--length", "16",    "--out"};
  auto readTo = [&](const std::string& out) {
    std::vector<std::string> words = read;
    words.push_back(out);
    return onBoards(words);
  };
  std::filesystem::create_directory(file("elsewhere"));
  writeFile("elsewhere/target.bin", "old");
  std::filesystem::permissions(
      file("elsewhere/target.bin"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink("elsewhere/target.bin", file("link.bin"));
  ASSERT_EQ(readTo("link.bin").exitCode, kExitSuccess);
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.bin")));
  EXPECT_EQ(readFile("elsewhere/target.bin"), "sixteen bytes...");
  EXPECT_EQ(std::filesystem::status(file("elsewhere/target.bin")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& entry : std::filesystem::directory_iterator(file("elsewhere"))) {
    EXPECT_EQ(entry.path().filename(), "target.bin");  // no temporary left behind
  }
  std::filesystem::create_symlink("missing.bin", file("dangling.bin"));
  const tRun dangling = readTo("dangling.bin");
  EXPECT_EQ(dangling.exitCode, kExitUsage);
  EXPECT_TRUE(contains(dangling.err, "is a link to 'missing.bin', which does not exist"))
      << dangling.err;
  EXPECT_FALSE(std::filesystem::exists(file("missing.bin")));

  const std::string fifo = file("fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string shown =
      runShell("/bin/bash", "cat fifo > from-fifo & '" KQVYRBD_TOOL_PATH
                            "' --sim-dir boards sdram read "
                            "--rin 1 --address 0 --length 16 --out fifo >/dev/null; wait; "
                            "'" KQVYRBD_TOOL_PATH
                            "' --sim-dir boards sdram read --rin 1 --address 0 "
                            "--length 16 --out /dev/stdout 2>report > from-stdout; "
                            "test -L /dev/stdout && echo still a link\n");
  EXPECT_EQ(shown, "still a link\n");
  EXPECT_TRUE(std::filesystem::is_fifo(file("fifo")));
  EXPECT_EQ(readFile("from-fifo"), "sixteen bytes...");
  EXPECT_EQ(readFile("from-stdout"), "sixteen bytes...");  // the report went to stderr
  EXPECT_TRUE(contains(readFile("report"), "0 success")) << readFile("report");
}

// On a full disk a write fails with the board's storage status and the cause, and the
// write is not there for the next run.
TEST_F(ToolTest, AWriteTheBoardsCannotKeepNamesTheCause) {
  const emu::test::tSmallTmpfs disk(file("disk"), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << emu::test::kNeedsRoot;
  writeFile("page.bin", randomBytes(kSector, 4));
  ASSERT_EQ(runner_->run({"--sim-dir", "disk/boards", "list"}).exitCode, kExitSuccess);
  disk.fill();
  const tRun full =
      runner_->run({"--sim-dir", "disk/boards", "sdram", "write", "--rin", "1", "--address",
                    "0x100000", "--in", "page.bin", "--key-file", "board.key"});
  EXPECT_EQ(full.exitCode, kExitError) << full.out << full.err;
  EXPECT_TRUE(contains(full.out + full.err, "-420015")) << full.out << full.err;
  EXPECT_TRUE(contains(full.out + full.err, "no space left on the device holding"))
      << full.out << full.err;
  disk.makeRoom();
  const tRun back = runner_->run({"--sim-dir", "disk/boards", "--json", "sdram", "read", "--rin",
                                  "1", "--address", "0x100000", "--length", "4"});
  EXPECT_TRUE(contains(back.out, "00000000")) << back.out;
}

// A rule, an unplug or a plug for a board that the state directory does not hold would
// never be met: each is refused, naming the boards there and the fix, and nothing changes.
// A directory without boards yet takes them, with a note.
TEST_F(ToolTest, ASimCommandForABoardNotThereIsRefused) {
  ASSERT_EQ(runner_->run({"--sim-dir", "boards", "list"}).exitCode, kExitSuccess);
  const std::vector<std::string> kRefused[] = {
      {"sim", "unplug", "--rin", "9"},
      {"sim", "plug", "--rin", "9"},
      {"sim", "fault", "add", "--rin", "9", "--request", "readBar32", "--status", "-420008"},
      {"sim", "fault", "add", "--serial", "0x123", "--request", "any", "--delay-ms", "5"},
  };
  for (std::vector<std::string> words : kRefused) {
    words.insert(words.begin(), {"--sim-dir", "boards"});
    const tRun refused = runner_->run(words);
    EXPECT_EQ(refused.exitCode, kExitError) << words[3] << refused.err;
    EXPECT_TRUE(contains(refused.err, "whose boards are RIN 1 (serial 0x4B51560000010001), RIN 2"))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "kqvyrbd --simulate")) << refused.err;
  }
  const tRun listed = runner_->run({"--sim-dir", "boards", "--json", "sim", "fault", "list"});
  EXPECT_TRUE(contains(listed.out, "\"rules\":[]")) << listed.out;
  EXPECT_EQ(runner_->run({"--sim-dir", "boards", "sim", "unplug", "--rin", "2"}).exitCode,
            kExitSuccess);
  const tRun serial = runner_->run({"--sim-dir", "boards", "sim", "fault", "add", "--serial",
                                    "0x4B51560000010001", "--request", "any", "--delay-ms", "5"});
  EXPECT_EQ(serial.exitCode, kExitSuccess) << serial.err;

  // Before the boards are made, a change is taken for the program that makes them.
  const tRun early = runner_->run({"--sim-dir", "early", "sim", "unplug", "--rin", "9"});
  EXPECT_EQ(early.exitCode, kExitSuccess) << early.err;
  EXPECT_TRUE(contains(early.out, "holds no boards yet")) << early.out;
}

// A rule that draws its requests says so in the list, with its seed: without it the list
// would give the same outcome as a rule that meets every request.
TEST_F(ToolTest, AFaultListShowsARulesDraw) {
  ASSERT_EQ(runner_
                ->run({"--sim-dir", "boards", "sim", "fault", "add", "--rin", "1", "--request",
                       "any", "--status", "-420008", "--probability", "0.25", "--seed", "3"})
                .exitCode,
            kExitSuccess);
  const tRun listed = runner_->run({"--sim-dir", "boards", "--json", "sim", "fault", "list"});
  EXPECT_TRUE(
      contains(listed.out, "\"outcome\":\"status -420008 with probability 0.250000 seed 3\""))
      << listed.out;
}

// While the tool holds a key, no core file can be written: the key is read from a pipe
// here, so that the run waits with the limit already set.
TEST_F(ToolTest, NoCoreDumpWhileAKeyIsHeld) {
  // The run inherits a core limit above 0, as a user's shell with `ulimit -c unlimited`
  // gives it.
  rlimit former{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &former), 0);
  if (former.rlim_max == 0) GTEST_SKIP() << "core files are off for this user (hard limit 0)";
  rlimit raised = former;
  raised.rlim_cur = former.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &raised), 0);
  const std::string pipe = file("key.pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t process =
      runner_->start({"--sim-dir", "boards", "bar", "write", "--rin", "1", "--offset", "0x40",
                      "--value", "1", "--key-file", "key.pipe"},
                     "key");
  std::string limits;
  for (int attempt = 0; attempt < 200 && !contains(limits, "Max core file size        0 ");
       ++attempt) {
    std::this_thread::sleep_for(10ms);
    limits = readWholeFile("/proc/" + std::to_string(process) + "/limits");
  }
  std::ofstream(pipe) << kBoardKey << "\n";
  const tRun run = runner_->finish(process, "key");
  ::setrlimit(RLIMIT_CORE, &former);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.err;
  EXPECT_TRUE(contains(limits, "Max core file size        0 ")) << limits;
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
