// Bulk transfers through the tool: chunked round trips, transfers that do not fit, a huge
// input refused before it is read, Ctrl-C in the middle of a transfer, progress on a
// terminal, and flash updates with their read-back.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

using namespace std::chrono_literals;

// Feeds `bytes` into the FIFO at `path` from a thread of its own, `piece` bytes at a time
// with `pause` between them; it gives up (instead of blocking) once no reader takes the
// data for 20 s, and the FIFO is closed when the object ends, or at close().
class tSlowFeeder {
 public:
  tSlowFeeder(std::filesystem::path path, std::string bytes, size_t piece,
              std::chrono::milliseconds pause, bool closeAtEnd = true)
      : thread_([=, this] { feed(path, bytes, piece, pause, closeAtEnd); }) {}
  ~tSlowFeeder() { close(); }
  void close() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the reader has taken all but a pipe's worth of the first `bytes` (the FIFO
  // holds the rest); false when that does not happen within `limit`.
  bool waitUntilSent(size_t bytes, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return sentChanged_.wait_for(lock, limit, [&] { return sent_ >= bytes; });
  }

 private:
  void feed(const std::filesystem::path& path, const std::string& bytes, size_t piece,
            std::chrono::milliseconds pause, bool closeAtEnd) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int descriptor = -1;
    while (!stop_ && descriptor < 0 && std::chrono::steady_clock::now() < deadline) {
      descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until a reader opens
      if (descriptor < 0) std::this_thread::sleep_for(5ms);
    }
    if (descriptor < 0) return;
    size_t sent = 0;
    while (!stop_ && sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
      const size_t end = std::min(bytes.size(), sent + piece);
      while (!stop_ && sent < end && std::chrono::steady_clock::now() < deadline) {
        const ssize_t count = ::write(descriptor, bytes.data() + sent, end - sent);
        if (count > 0) {
          sent += static_cast<size_t>(count);
          const std::lock_guard lock(mutex_);
          sent_ = sent;
          sentChanged_.notify_all();
        }
        if (count < 0 && errno != EAGAIN) sent = bytes.size();  // the reader went away
        if (count <= 0) std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(pause);
    }
    while (!closeAtEnd && !stop_) std::this_thread::sleep_for(5ms);
    ::close(descriptor);
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable sentChanged_;
  size_t sent_ = 0;
  std::thread thread_;  // last: it starts once the members above are made
};

class ToolTransferTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ::signal(SIGPIPE, SIG_IGN);  // a feeder whose reader went away sees EPIPE instead
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  }
};

TEST_F(ToolTransferTest, LargeSdramTransfersGoInChunksAndComeBackIdentical) {
  const std::string data = randomBytes((9u << 20) + 3, 11);
  writeFile("data.bin", data);
  tRun run = onBoards({"sdram", "write", "--rin", "1", "--address", "0x1003", "--in", "data.bin",
                       "--key-file", "board.key"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  run = onBoards({"sdram", "read", "--rin", "1", "--address", "0x1003", "--length",
                  std::to_string(data.size()), "--out", "back.bin"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
  EXPECT_TRUE(readFile("back.bin") == data);
  EXPECT_EQ(run.err, "");  // no progress where stderr is no terminal

  // A read that fails leaves the file it would have replaced as it was.
  run = onBoards(
      {"sdram", "read", "--rin", "7", "--address", "0", "--length", "8M", "--out", "back.bin"});
  EXPECT_EQ(run.exitCode, kExitError);
  EXPECT_TRUE(readFile("back.bin") == data);
}

TEST_F(ToolTransferTest, TransfersThatDoNotFitAreRefusedNamingTheBoardsSize) {
  writeFile("data.bin", randomBytes(2u << 20, 12));
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"sdram", "write", "--rin", "1", "--address", "511M", "--in", "data.bin", "--key-file",
        "board.key"},
       "2097152 bytes at 0x1FF00000 do not fit: a simulated board's SDRAM is 536870912 bytes "
       "(512.0 MiB, 0x0 to 0x1FFFFFFF)"},
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "0xFFFFFFFF", "--out", "x"},
       "a simulated board's SDRAM is 536870912 bytes"},
      {{"flash", "write", "--rin", "1", "--bank", "0", "--offset", "63M", "--in", "data.bin",
        "--key-file", "board.key"},
       "a simulated board's flash bank is 67108864 bytes (64.0 MiB"},
      {{"flash", "read", "--rin", "1", "--bank", "4", "--offset", "0", "--length", "1"},
       "bank 4 does not exist: a simulated board has banks 0 to 3"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const tRun run = onBoards(arguments);
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(contains(run.err, message)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Nothing of the refused write reached the board.
  const tJson tail =
      jsonOnBoards({"sdram", "read", "--rin", "1", "--address", "511M", "--length", "16"});
  EXPECT_EQ(tail["data"].text, std::string(32, '0'));
}

TEST_F(ToolTransferTest, AHugeSparseInputIsRefusedBeforeItIsRead) {
  const auto huge = file("huge.bin");
  { std::ofstream(huge.string()); }
  std::filesystem::resize_file(huge, 5ull << 30);  // 5 GiB, sparse: nothing to read
  for (const std::string& input : {std::string("huge.bin"), std::string("-")}) {
    SCOPED_TRACE(input);
    const tRun run = onBoards({"sdram", "write", "--rin", "1", "--address", "0", "--in", input,
                               "--key-file", "board.key"},
                              input == "-" ? "huge.bin" : "");
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(contains(run.err,
                         "is 5368709120 bytes long; at most 536870912 bytes fit in a simulated "
                         "board's SDRAM (512.0 MiB)"))
        << run.err;
  }
  // Refused from its size alone: neither run grew to hold any of it.
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB";
}

// Whether a thread of `process` took `signal` (no longer pending for the process) in time.
bool waitUntilTaken(pid_t process, int signal, std::chrono::seconds limit) {
  const std::string wanted = "ShdPnd:";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    uint64_t pending = ~0ull;
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, wanted.size(), wanted) == 0) {
        pending = std::stoull(line.substr(wanted.size()), nullptr, 16);
      }
    }
    if ((pending & (1ull << (signal - 1))) == 0) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Waits up to `limit` for `process` to end, leaving it to be reaped.
void endsOnItsOwn(pid_t process, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  siginfo_t info{};
  while (std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == process) {
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
}

// Ctrl-C and SIGHUP (a closed terminal, a dropped SSH session) alike.
TEST_F(ToolTransferTest, CtrlCStopsAChunkedTransferBetweenCallsAndSaysHowMuchMoved) {
  for (const auto& [signal, cause] : {std::pair{SIGINT, "Ctrl-C"}, std::pair{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(cause);
    // 6 MiB arrive at once, then the source stalls: the first 4 MiB call is made, and the
    // tool waits for the rest of the second chunk when Ctrl-C comes.
    const std::string data = randomBytes(6u << 20, 13);
    std::filesystem::remove_all(file("boards"));  // each stop on fresh boards
    tSlowFeeder feeder(file("fifo"), data, data.size(), 1ms, false);
    const pid_t tool =
        runner_->start({"--json", "--sim-dir", "boards", "sdram", "write", "--rin", "1",
                        "--address", "0", "--in", "fifo", "--key-file", "board.key"},
                       "write");
    // All 6 MiB sent: the tool has read all but a pipe's worth, so its first call is made
    // and it waits in the second chunk.
    EXPECT_TRUE(feeder.waitUntilSent(data.size(), 30s));  // EXPECT: finish() reaps the tool
    ASSERT_EQ(::kill(tool, signal), 0);
    // The handler has run once a thread took the signal: the one waiting to read ends its
    // wait and the tool ends on its own. Should the signal have reached another thread, the
    // end of the data ends the wait.
    EXPECT_TRUE(waitUntilTaken(tool, signal, 30s));
    endsOnItsOwn(tool, 10s);
    feeder.close();
    const tRun run = runner_->finish(tool, "write");
    EXPECT_EQ(run.exitCode, kExitError) << run.out << run.err;
    std::smatch moved;
    ASSERT_TRUE(std::regex_search(run.err, moved,
                                  std::regex("interrupted: ([0-9]+) bytes were written to SDRAM "
                                             "before " +
                                             std::string(cause) + " stopped the transfer")))
        << run.err;
    const size_t count = std::stoul(moved[1]);
    EXPECT_GE(count, 4u << 20);
    EXPECT_LE(count, data.size());
    const tJson report = parseObject(run.out);
    EXPECT_TRUE(report["interrupted"].boolean) << run.out;
    EXPECT_EQ(report["bytesMoved"].number, static_cast<double>(count)) << run.out;
    EXPECT_EQ(report["error"]["kind"].text, "tool") << run.out;
    // Exactly that much reached the board.
    const tRun back = onBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length",
                                std::to_string(count + 16), "--out", "back.bin"});
    ASSERT_EQ(back.exitCode, kExitSuccess) << back.err;
    const std::string stored = readFile("back.bin");
    EXPECT_TRUE(stored.substr(0, count) == data.substr(0, count));
    EXPECT_EQ(stored.substr(count), std::string(16, '\0'));
  }
}

// kqvyrbd writing from a slow FIFO with stderr on a pseudo-terminal; what the terminal showed.
std::string slowWriteOnTerminal(tToolRunner& runner, const std::filesystem::path& fifo,
                                const std::vector<std::string>& options, tRun& run) {
  tPseudoTerminal terminal;
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"--sim-dir", "boards", "sdram", "write", "--rin", "1",
                                     "--address", "0", "--in", "fifo", "--key-file", "board.key"});
  tSlowFeeder feeder(fifo, randomBytes(12 * 65536, 14), 65536, 100ms);
  const pid_t tool = runner.startOnTerminal(arguments, "slow", terminal.path());
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const size_t before = shown.size();
    if (!terminal.read(shown, 50ms)) break;
    if (shown.size() == before && ::waitpid(tool, nullptr, WNOHANG | WNOWAIT) == tool) break;
  }
  run = runner.finish(tool, "slow");
  return shown;
}

TEST_F(ToolTransferTest, ProgressShowsOnATerminalAndNeverInJsonOrOnAFile) {
  tRun run;
  const std::string text = slowWriteOnTerminal(*runner_, file("fifo"), {}, run);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.out;
  // A source of unknown length: the bytes so far and the rate.
  EXPECT_TRUE(std::regex_search(text, std::regex("sdram write: [0-9.]+ MiB, [0-9.]+ MiB/s")))
      << text;
  EXPECT_TRUE(contains(run.out, "bytes moved      786432\n")) << run.out;

  const std::string json = slowWriteOnTerminal(*runner_, file("fifo"), {"--json"}, run);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.out;
  EXPECT_FALSE(contains(json, "MiB/s")) << json;
  EXPECT_EQ(parseObject(run.out)["bytesMoved"].number, 786432);

  tSlowFeeder feeder(file("fifo"), randomBytes(12 * 65536, 15), 65536, 100ms);
  run = onBoards({"sdram", "write", "--rin", "1", "--address", "0", "--in", "fifo", "--key-file",
                  "board.key"});
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(run.err, "");
}

std::string andOf(const std::string& first, const std::string& second) {
  std::string result(first.size(), '\0');
  for (size_t i = 0; i < first.size(); ++i) result[i] = static_cast<char>(first[i] & second[i]);
  return result;
}

TEST_F(ToolTransferTest, FlashUpdateReplacesItsRangeAndKeepsTheRestOfItsSectors) {
  const std::string around = randomBytes(3 * 65536, 16);
  const std::string update = randomBytes(100000, 17);
  writeFile("around.bin", around);
  writeFile("update.bin", update);
  const std::vector<std::string> key = {"--key-file", "board.key"};
  auto run = [&](std::vector<std::string> words, bool withKey = true) {
    if (withKey) words.insert(words.end(), key.begin(), key.end());
    return onBoards(words);
  };
  ASSERT_EQ(run({"flash", "update", "--rin", "1", "--bank", "1", "--offset", "0x10000", "--in",
                 "around.bin"})
                .exitCode,
            kExitSuccess);
  // Over data that was never cleared, and not on a sector boundary.
  const tRun updated = run({"flash", "update", "--rin", "1", "--bank", "1", "--offset", "0x18003",
                            "--in", "update.bin"});
  ASSERT_EQ(updated.exitCode, kExitSuccess) << updated.out << updated.err;
  EXPECT_TRUE(contains(updated.out, "verified         yes")) << updated.out;
  ASSERT_EQ(run({"flash", "read", "--rin", "1", "--bank", "1", "--offset", "0x10000", "--length",
                 "192K", "--out", "back.bin"},
                false)
                .exitCode,
            kExitSuccess);
  std::string expected = around;
  expected.replace(0x8003, update.size(), update);
  EXPECT_TRUE(readFile("back.bin") == expected);

  // A plain write over it (--verify, as by default): flash keeps old AND new, and the
  // read-back says so.
  const std::string other = randomBytes(100000, 18);
  writeFile("other.bin", other);
  const tJson failed =
      jsonOnBoards({"flash", "write", "--rin", "1", "--bank", "1", "--offset", "0x18003", "--in",
                    "other.bin", "--verify", "--key-file", "board.key"},
                   kExitError);
  const std::string stored = andOf(update, other);
  size_t first = 0, differing = 0;
  for (size_t i = stored.size(); i-- > 0;) {
    if (stored[i] != other[i]) first = i, ++differing;
  }
  EXPECT_FALSE(failed["verified"].boolean);
  EXPECT_EQ(failed["firstDifference"].number, static_cast<double>(0x18003 + first));
  EXPECT_EQ(failed["differingBytes"].number, static_cast<double>(differing));
  EXPECT_TRUE(contains(failed["error"]["message"].text,
                       std::to_string(differing) + " bytes differ, the first at offset 0x"))
      << failed["error"]["message"].text;

  // Cleared first, the same write verifies.
  ASSERT_EQ(run({"flash", "clear", "--rin", "1", "--bank", "1", "--offset", "0x10000", "--length",
                 "192K"})
                .exitCode,
            kExitSuccess);
  const tJson verified =
      jsonOnBoards({"flash", "write", "--rin", "1", "--bank", "1", "--offset", "0x18003", "--in",
                    "other.bin", "--verify", "--key-file", "board.key"});
  EXPECT_TRUE(verified["verified"].boolean);
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
