// `kqvyrbd top` on a terminal, as a person at it sees it: the tool runs in a tmux pane of a
// server of the test's own, the test types keys and resizes the pane, and reads the screen
// back with capture-pane. A shell in the pane keeps the terminal's settings from before
// and after the run and the exit code, so that every way out can be seen to give the
// terminal back.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kScreenLimit = 30s;
// One character of a sparkline, for std::regex, which matches bytes.
#define KQVYRBD_BLOCK "(?:▁|▂|▃|▄|▅|▆|▇|█)"

class ToolTopTest : public ToolTest {
 protected:
  void TearDown() override {
    if (started_) stopServer();
    ToolTest::TearDown();
  }

  // Ends the test's tmux server (if one runs) and waits until it has gone: a server still
  // on its way out takes the next new-session on its socket and ends with it.
  void stopServer() {
    std::string server =
        runShell("/bin/bash", tmux("display-message -p '#{pid}'") + " 2>/dev/null || true\n");
    while (!server.empty() && server.back() == '\n') server.pop_back();
    runShell("/bin/bash", tmux("kill-server") + " 2>/dev/null || true\n");
    if (server.empty()) return;
    const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
    while (processRuns(server) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(processRuns(server)) << "the tmux server " << server << " did not end";
  }

  // Whether the process `pid` runs: neither gone nor a zombie that nobody has reaped yet
  // (a daemon's parent is init, which may be slow to reap, or never, in a container).
  bool processRuns(const std::string& pid) const {
    const std::string stat = readFile("/proc/" + pid + "/stat");
    const size_t end = stat.rfind(')');  // the name in brackets may hold anything
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' &&
           stat[end + 2] != 'X';
  }

  std::string tmux(const std::string& words) const {
    return "tmux -S '" + file("tmux.socket").string() + "' " + words;
  }

  // kqvyrbd with `arguments` in a pane of `columns` by `rows`, in `locale`, run by a shell
  // with job control as a person's is: stopped, it leaves stopped.mark and waits for a file
  // `resume` to bring it back (fg). exit.code is renamed into place whole, as the test
  // takes its appearing for the end of the run.
  // `environment` is more assignments before the command ("NO_COLOR=1 ").
  void startTop(const std::string& arguments, size_t columns = 100, size_t rows = 40,
                const std::string& locale = "C.UTF-8", const std::string& environment = "") {
    writeFile("pane.sh",
              "set -m\nstty -g > stty.before\n"
              "KQVYRBD_SIMULATE= KQVYRBD_SIM_DIR= LC_ALL= LC_CTYPE= LANG='" +
                  locale + "' " + environment + "'" KQVYRBD_TOOL_PATH "' " + arguments +
                  "\ncode=$?\n"
                  "while [ $code -eq 148 ]; do\n"  // 128 + SIGTSTP
                  "  touch stopped.mark\n"
                  "  while [ ! -e resume ]; do sleep 0.02; done\n"
                  "  fg >/dev/null; code=$?\n"
                  "done\n"
                  "stty -g > stty.after\necho $code > exit.part && mv exit.part exit.code\n"
                  "exec sleep 300\n");
    started_ = true;
    runShell("/bin/bash", tmux("-f /dev/null new-session -d -x " + std::to_string(columns) +
                               " -y " + std::to_string(rows) + " 'bash --norc pane.sh'\n"));
  }

  std::string screen() { return runShell("/bin/bash", tmux("capture-pane -p\n")); }
  // The screen with its colours as SGR sequences.
  std::string colouredScreen() { return runShell("/bin/bash", tmux("capture-pane -e -p\n")); }
  // The normal screen while the view is on the alternate one.
  std::string normalScreen() { return runShell("/bin/bash", tmux("capture-pane -a -p\n")); }
  std::string paneFormat(const std::string& format) {
    std::string value = runShell("/bin/bash", tmux("display-message -p '" + format + "'\n"));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void keys(const std::string& words) { runShell("/bin/bash", tmux("send-keys " + words + "\n")); }
  void resize(size_t columns, size_t rows) {
    runShell("/bin/bash", tmux("resize-window -x " + std::to_string(columns) + " -y " +
                               std::to_string(rows) + "\n"));
  }

  // The screen once `pattern` shows on it (within kScreenLimit; the test fails otherwise).
  // Rows are drawn top to bottom: a pattern that ends in the last row that a check needs
  // sees a frame drawn that far.
  std::string screenShowing(const std::string& pattern) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = screen();
      if (std::regex_search(shown, wanted)) return shown;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the screen never showed /" << pattern << "/:\n" << shown;
    return shown;
  }

  // The process id of the tool, the pane shell's child.
  pid_t toolProcess() {
    const std::string shell = paneFormat("#{pane_pid}");
    const std::string children = readFile("/proc/" + shell + "/task/" + shell + "/children");
    return static_cast<pid_t>(std::atoi(children.c_str()));
  }

  // The exit code of the run, once it has ended; the terminal must be as it was before it.
  int exitCodeAfterTheTerminalWasGivenBack() {
    const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
    while (!std::filesystem::exists(file("exit.code")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    const std::string code = readFile("exit.code");
    EXPECT_FALSE(code.empty()) << "top did not end:\n" << screen();
    EXPECT_EQ(readFile("stty.after"), readFile("stty.before"));
    EXPECT_EQ(paneFormat("#{alternate_on} #{cursor_flag}"), "0 1");  // normal screen, cursor
    return code.empty() ? -1 : std::atoi(code.c_str());
  }

  bool started_ = false;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST_F(ToolTopTest, ShowsEveryBoardLiveAndGivesTheTerminalBackOnQ) {
  startTop("--simulate 2 top --interval 200");
  // Three samples of history at least, on both boards.
  const std::string shown =
      screenShowing("temperature 0 .*" KQVYRBD_BLOCK "{3}\n(.*\n)*RIN 2(.*\n)*q quit");
  writeFile("top-screen.txt", shown);  // left for a person to look at when the test fails
  EXPECT_EQ(paneFormat("#{alternate_on} #{cursor_flag}"), "1 0");
  const auto lines = linesOf(shown);
  ASSERT_GE(lines.size(), 26u) << shown;
  EXPECT_TRUE(std::regex_search(lines[0], std::regex("^kqvyrbd top   2 boards   every 200 ms   "
                                                     "[0-9]{2}:[0-9]{2}:[0-9]{2}$")))
      << lines[0];
  EXPECT_EQ(lines[1], "RIN 1   serial 0x4B51560000010001   healthy   shutdown at 100 °C");
  EXPECT_TRUE(contains(shown, "RIN 2   serial 0x4B51560000020002   healthy   shutdown at 100 °C"))
      << shown;
  EXPECT_TRUE(std::regex_search(
      shown,
      std::regex("  temperature 0 +[0-9]+\\.[0-9]{3} °C +[0-9]+\\.[0-9]{3} °C +[0-9]+\\.[0-9]{3}"
                 " °C +" KQVYRBD_BLOCK "+\n")))
      << shown;
  EXPECT_TRUE(
      std::regex_search(shown, std::regex("  frequency 2 .* 0\\.000 MHz +(?:▁)+ not detected")))
      << shown;
  EXPECT_TRUE(contains(shown, "  power 2 ")) << shown;
  EXPECT_EQ(lines.back(), "q quit   +/- interval   c view   h help");

  keys("q");
  EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitSuccess);
  // Back on the normal screen: the view is gone, the run's summary is there.
  const std::string after = screen();
  EXPECT_FALSE(contains(after, "RIN 1")) << after;
  EXPECT_TRUE(std::regex_search(after, std::regex("sample count +[0-9]+\ninterrupted +no\n"
                                                  "status +0 success")))
      << after;
}

TEST_F(ToolTopTest, KeysTurnPagesAndChangeTheIntervalAndAResizeRedraws) {
  // A long interval, so that every change on the screen comes from a key or the resize.
  startTop("--simulate 5 top --interval 60000", 100, 30);
  // The blocks do not fit on one page: one line a board, until c asks for the blocks.
  std::string shown = screenShowing("RIN 5  healthy(.*\n)*q quit   \\+/- interval   c view");
  EXPECT_FALSE(contains(shown, "page 1/")) << shown;
  EXPECT_TRUE(
      std::regex_search(shown, std::regex("\nRIN 1  healthy +[0-9.]+ °C +[0-9.]+ W +3/4 +0\n")))
      << shown;
  keys("h");
  shown = screenShowing("kqvyrbd top: keys(.*\n)*.*NO_COLOR");
  keys("x c");  // any key closes the help; c the blocks
  shown = screenShowing("page 1/3(.*\n)*q quit   \\+/- interval   c view   h help   n/p page");
  EXPECT_TRUE(contains(shown, "RIN 1   ") && contains(shown, "RIN 2   ")) << shown;

  keys("n");
  shown = screenShowing("page 2/3(.*\n)*RIN 4   ");
  EXPECT_TRUE(contains(shown, "RIN 3   ") && contains(shown, "RIN 4   ")) << shown;
  EXPECT_FALSE(contains(shown, "RIN 1   ")) << shown;
  keys("p p");  // back past the first page: the last
  shown = screenShowing("page 3/3(.*\n)*RIN 5   ");
  EXPECT_TRUE(contains(shown, "RIN 5   ")) << shown;

  keys("-");
  screenShowing("every 30000 ms");
  keys("+ +");
  screenShowing("every 60000 ms");

  resize(72, 20);  // one board a page, and less room for the histories
  shown = screenShowing("page 3/5(.*\n)*.*n/p page");
  const auto lines = linesOf(shown);
  // Drawn anew for the new size: one board, nothing left over from the old frame.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("RIN "); }),
            1)
      << shown;
  EXPECT_TRUE(contains(shown, "RIN 3   ")) << shown;
  EXPECT_TRUE(contains(lines.back(), "n/p page")) << shown;

  keys("C-c");
  EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitSuccess);
}

TEST_F(ToolTopTest, EveryWayOutGivesTheTerminalBack) {
  struct tCase {
    const char* name;
    const char* keys;  // typed, or none: a signal
    int signal;
    int signals;
    int exitCode;  // -1: any (a second signal may end it at once)
  };
  const tCase cases[] = {
      {"q", "q", 0, 0, kExitSuccess},
      {"Ctrl+C", "C-c", 0, 0, kExitSuccess},
      {"SIGTERM", nullptr, SIGTERM, 1, kExitSuccess},
      {"SIGHUP", nullptr, SIGHUP, 1, kExitSuccess},
      {"two SIGTERMs", nullptr, SIGTERM, 2, -1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file("exit.code"));
    startTop("--simulate 1 top --interval 100");
    screenShowing("temperature 0 .*" KQVYRBD_BLOCK);
    if (c.keys != nullptr) {
      keys(c.keys);
    } else {
      const pid_t tool = toolProcess();
      ASSERT_GT(tool, 0);
      for (int sent = 0; sent < c.signals; ++sent) ::kill(tool, c.signal);
    }
    const int exitCode = exitCodeAfterTheTerminalWasGivenBack();
    if (c.exitCode >= 0) {
      EXPECT_EQ(exitCode, c.exitCode);
    }
    if (c.signal != 0 && c.signals == 1) {
      EXPECT_TRUE(contains(screen(), "interrupted      yes")) << screen();
    }
    stopServer();
  }
}

TEST_F(ToolTopTest, CtrlZStopsItWithTheTerminalGivenBackUntilItContinues) {
  startTop("--simulate 1 top --interval 200");
  screenShowing("temperature 0 .*" KQVYRBD_BLOCK);
  keys("C-z");
  const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
  while (!std::filesystem::exists(file("stopped.mark")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(std::filesystem::exists(file("stopped.mark"))) << "not stopped:\n" << screen();
  // Stopped: the terminal is the shell's again, as it was.
  const std::string terminal = paneFormat("#{pane_tty}");
  EXPECT_EQ(runShell("/bin/bash", "stty -g < '" + terminal + "'\n"), readFile("stty.before"));
  EXPECT_EQ(paneFormat("#{alternate_on} #{cursor_flag}"), "0 1");

  writeFile("resume", "");  // the shell's fg
  screenShowing("temperature 0 .*" KQVYRBD_BLOCK "(.*\n)*q quit");
  EXPECT_EQ(paneFormat("#{alternate_on} #{cursor_flag}"), "1 0");
  // Every frame since went to the alternate screen: the shell's has none of the view.
  const std::string normal = normalScreen();
  EXPECT_FALSE(contains(normal, "RIN 1") || contains(normal, "temperature 0")) << normal;
  keys("q");
  EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitSuccess);
}

TEST_F(ToolTopTest, ColoursTheHealthUnlessNoColorIsSet) {
  struct tCase {
    const char* environment;
    bool coloured;
  } const cases[] = {{"", true}, {"NO_COLOR=1 ", false}, {"TERM=dumb ", false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.environment);
    startTop("--simulate 1 top --interval 200", 100, 40, "C.UTF-8", c.environment);
    screenShowing("temperature 0 .*" KQVYRBD_BLOCK "(.*\n)*q quit");
    const std::string shown = colouredScreen();
    EXPECT_EQ(contains(shown, "\033[32mRIN 1   serial"), c.coloured) << shown;
    if (!c.coloured) {
      EXPECT_FALSE(contains(shown, "\033[")) << shown;
    }
    keys("q");
    EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitSuccess);
    stopServer();
    std::filesystem::remove(file("exit.code"));
  }
}

TEST_F(ToolTopTest, NamedBoardsAndABoardThatIsNotThere) {
  startTop("--simulate 3 top --rin 3,9 --interval 200");
  const std::string shown = screenShowing("RIN 9   NOT FOUND(.*\n)*q quit");
  EXPECT_TRUE(contains(shown, "2 boards")) << shown;
  EXPECT_TRUE(contains(shown, "RIN 3   serial 0x4B51560000030003   healthy")) << shown;
  EXPECT_FALSE(contains(shown, "RIN 1 ")) << shown;
  EXPECT_TRUE(contains(shown, "RIN 9   NOT FOUND (-410019 kVyrStatusBoardNotFound)")) << shown;
  // Its readings have no value, and no note: the heading says why.
  EXPECT_TRUE(std::regex_search(shown, std::regex("temperature 0 +— +— +— *\n"))) << shown;
  keys("q");
  // The board that was not there is the run's worst status.
  EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitError);
  EXPECT_TRUE(contains(screen(), "-410019 kVyrStatusBoardNotFound")) << screen();
}

TEST_F(ToolTopTest, OutsideAUtf8LocaleItDrawsInAscii) {
  startTop("--simulate 1 top --interval 200", 100, 24, "C");
  const std::string shown = screenShowing("temperature 0 .*[-_.:=+*#]{2}\n");
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) { return (c & 0x80) == 0; }))
      << shown;
  EXPECT_TRUE(contains(shown, "shutdown at 100 C")) << shown;
  keys("q");
  EXPECT_EQ(exitCodeAfterTheTerminalWasGivenBack(), kExitSuccess);
}

TEST_F(ToolTopTest, IsRefusedWithoutATerminalAndForBadOptions) {
  struct tCase {
    std::vector<std::string> arguments;
    const char* message;
  };
  const tCase cases[] = {
      {{"top"},
       "top needs a terminal on stdin and stdout; to take readings into a pipe or a "
       "file, use 'kqvyrbd monitor'"},
      {{"top", "--interval", "50"}, "value '50' for --interval is out of range: use 100 to"},
      {{"top", "--rin", "1,x"}, "'x' in --rin is not a RIN"},
      {{"top", "--rin", ""}, "'' in --rin is not a RIN"},
  };
  for (const tCase& c : cases) {
    const tRun run = runner_->run(c.arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(contains(run.err, "Run 'kqvyrbd top --help' for usage.")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const tRun json = runner_->run({"--json", "top"});
  EXPECT_EQ(json.exitCode, kExitUsage);
  const tJson object = parseObject(json.out);
  EXPECT_EQ(object["error"]["kind"].text, "usage");
  EXPECT_TRUE(contains(object["error"]["message"].text, "'kqvyrbd --json monitor'")) << json.out;
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
