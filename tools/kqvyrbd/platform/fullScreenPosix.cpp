// The view's terminal on POSIX: raw mode through termios, the size from TIOCGWINSZ, and the
// signals that concern a full-screen program (SIGWINCH, SIGCONT and those that end it)
// turned into bytes on a pipe, which the wait polls beside stdin, so that none is missed
// between a look at a flag and the wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

constexpr int kViewSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP};
constexpr char kWakeEnd = 'e';
constexpr char kWakeResize = 'r';
constexpr char kWakeContinue = 'c';

// What the signal handlers need, in static storage as a handler can reach nothing else;
// set before the handlers are installed and left alone while they are.
struct tSignalShared {
  termios settings{};  // the terminal as it was before the view
  termios raw{};       // the view's
  int wakeWrite = -1;
};
tSignalShared shared;

void wake(char why) noexcept {
  // A full pipe already holds a wake-up; the byte may be dropped.
  [[maybe_unused]] const ssize_t written = ::write(shared.wakeWrite, &why, 1);
}

// Only async-signal-safe calls: write and tcsetattr.
void giveTerminalBack() noexcept {
  [[maybe_unused]] const ssize_t written =
      ::write(STDOUT_FILENO, kLeaveFullScreen.data(), kLeaveFullScreen.size());
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shared.settings);
}

void onEndingSignal(int signal) {
  const int saved = errno;
  if (noteInterrupt(causeOfSignal(signal))) {
    wake(kWakeEnd);
    errno = saved;
    return;
  }
  // The second one ends the process as it would without the view, the terminal given back.
  giveTerminalBack();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

// A stop (kill -TSTP, or the view's Ctrl+Z): the terminal is given back to the shell while
// the process is stopped, and taken again as soon as it continues, here before anything
// else runs, so that no frame (nor the rest of one) is drawn on the shell's screen.
void onStopSignal(int) {
  const int saved = errno;
  giveTerminalBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shared.raw);
  [[maybe_unused]] const ssize_t written =
      ::write(STDOUT_FILENO, kEnterFullScreen.data(), kEnterFullScreen.size());
  wake(kWakeContinue);
  errno = saved;
}

void onViewSignal(int signal) {
  const int saved = errno;
  wake(signal == SIGWINCH ? kWakeResize : kWakeContinue);
  errno = saved;
}

termios rawSettings(const termios& settings) {
  termios raw = settings;
  // No echo, no line editing, no signals from the keyboard (Ctrl+C is read as a key, so
  // that the view always ends through its own way out), no flow control, no CR to NL.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw tToolError("cannot write to the terminal");
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

struct tFullScreen::tSaved {
  termios raw{};
  int wakeRead = -1;
  struct sigaction previous[std::size(kViewSignals)]{};
};

tFullScreen::tFullScreen() : saved_(std::make_unique<tSaved>()) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0 ||
      ::tcgetattr(STDIN_FILENO, &shared.settings) != 0) {
    throw tUsageError("the terminal cannot be set up for the view");
  }
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw tToolError(std::string("cannot set up the view: ") + std::strerror(errno));
  }
  saved_->wakeRead = wake[0];
  shared.wakeWrite = wake[1];

  saved_->raw = rawSettings(shared.settings);
  shared.raw = saved_->raw;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (size_t index = 0; index < std::size(kViewSignals); ++index) {
    const int signal = kViewSignals[index];
    const bool ending = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
    action.sa_handler = ending ? onEndingSignal : signal == SIGTSTP ? onStopSignal : onViewSignal;
    ::sigaction(signal, &action, &saved_->previous[index]);
  }

  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->raw);
  try {
    writeAll(kEnterFullScreen);
  } catch (...) {
    giveBack();
    throw;
  }
}

tFullScreen::~tFullScreen() { giveBack(); }

void tFullScreen::giveBack() noexcept {
  giveTerminalBack();
  for (size_t index = 0; index < std::size(kViewSignals); ++index) {
    ::sigaction(kViewSignals[index], &saved_->previous[index], nullptr);
  }
  ::close(saved_->wakeRead);
  ::close(shared.wakeWrite);
  shared.wakeWrite = -1;
}

tTerminalSize tFullScreen::size() const {
  winsize window{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 ||
      window.ws_row == 0) {
    return {};  // a terminal that does not say: the usual 80 by 24
  }
  return {window.ws_col, window.ws_row};
}

void tFullScreen::show(std::string_view bytes) { writeAll(bytes); }

void tFullScreen::suspend() { ::raise(SIGTSTP); }

tTerminalInput tFullScreen::wait(std::chrono::milliseconds limit) {
  tTerminalInput input;
  if (interruptRequested()) return {eTerminalEvent::kInterrupt, {}};
  pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {saved_->wakeRead, POLLIN, 0}};
  const int count = ::poll(ready, 2, static_cast<int>(limit.count()));
  if (count < 0 && errno != EINTR) return {eTerminalEvent::kClosed, {}};
  if ((ready[1].revents & POLLIN) != 0) {
    char why[16];
    const ssize_t got = ::read(saved_->wakeRead, why, sizeof why);
    for (ssize_t index = 0; index < got; ++index) {
      if (why[index] == kWakeContinue) {
        // Back from a stop: the shell may have set the terminal up for itself meanwhile.
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->raw);
        writeAll(kEnterFullScreen);
      }
      if (why[index] != kWakeEnd) input.event = eTerminalEvent::kResized;
    }
  }
  if (interruptRequested()) return {eTerminalEvent::kInterrupt, {}};
  if (input.event == eTerminalEvent::kResized) return input;
  if ((ready[0].revents & POLLIN) != 0) {
    char typed[256];
    const ssize_t got = ::read(STDIN_FILENO, typed, sizeof typed);
    if (got <= 0) return {eTerminalEvent::kClosed, {}};
    return {eTerminalEvent::kKeys, std::string(typed, static_cast<size_t>(got))};
  }
  if ((ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    return {eTerminalEvent::kClosed, {}};
  return input;
}

}  // namespace kqvexilbdu::tool
