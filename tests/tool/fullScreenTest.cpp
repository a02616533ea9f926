// The full-screen terminal of `top` on a pseudo-terminal: raw while the view lives, and given
// back as it was when an error ends the view, which no run of the tool can be made to show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "tests/tool/toolRunner.h"
#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/platform/interrupt.h"

namespace kqvexilbdu::tool {
namespace {

using namespace std::chrono_literals;
using test::tPseudoTerminal;

// The child's side: the terminal at `path` as its controlling terminal, stdin and stdout;
// a view that draws, waits for a key and fails. Exit 0 once the error has been caught.
[[noreturn]] void failingView(const std::string& path) {
  ::setsid();
  const int terminal = ::open(path.c_str(), O_RDWR);
  ::dup2(terminal, STDIN_FILENO);
  ::dup2(terminal, STDOUT_FILENO);
  installInterruptHandler();
  try {
    tFullScreen screen;
    screen.show("drawn");
    const tTerminalInput input = screen.wait(20s);
    throw std::runtime_error(input.event == eTerminalEvent::kKeys ? input.keys : "no key");
  } catch (const std::runtime_error& error) {
    ::_exit(std::string(error.what()) == "x" ? 0 : 1);
  }
  ::_exit(2);
}

TEST(FullScreen, IsRawWhileTheViewLivesAndGivenBackWhenAnErrorEndsIt) {
  tPseudoTerminal terminal;
  // The test's own handle on the terminal's side, to look at its settings.
  const int side = ::open(terminal.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(side, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) failingView(terminal.path());

  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (shown.find("drawn") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    terminal.read(shown, 50ms);
  }
  termios during{};
  ASSERT_EQ(::tcgetattr(side, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  terminal.type("x");

  const int status = test::waitOrKill(child, 20s);
  while (!shown.ends_with(kLeaveFullScreen) && std::chrono::steady_clock::now() < deadline) {
    terminal.read(shown, 50ms);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(shown.find(kEnterFullScreen), 0u) << shown;
  EXPECT_TRUE(shown.ends_with(std::string("drawn").append(kLeaveFullScreen))) << shown;
  termios after{};
  ASSERT_EQ(::tcgetattr(side, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  ::close(side);
}

}  // namespace
}  // namespace kqvexilbdu::tool
