// The terminal that a full-screen view (`top`) draws on: stdin and stdout, taken over for as long
// as the object lives (the alternate screen, keys read one by one without echo, Ctrl+C a key) and
// given back as it was on every way out: a return, an exception, SIGINT, SIGTERM or SIGHUP (a
// second one ends the process at once, after the terminal has been given back); and while
// the process is stopped (SIGTSTP), until it continues. Each platform has a file of its own
// for it (fullScreenPosix.cpp, fullScreenWindows.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kqvexilbdu::tool {

struct tTerminalSize {
  size_t columns = 80;
  size_t rows = 24;
};

// The terminal's alternate screen, without cursor and line wrap, for as long as the view
// lives; and back again. On Windows the console takes them as virtual-terminal sequences.
inline constexpr std::string_view kEnterFullScreen = "\033[?1049h\033[?25l\033[?7l";
inline constexpr std::string_view kLeaveFullScreen = "\033[?7h\033[?25h\033[?1049l";

enum class eTerminalEvent {
  kTimeout,    // nothing happened within the limit
  kKeys,       // something was typed
  kResized,    // the terminal changed its size, or was given back after a stop: draw it all
  kInterrupt,  // a signal (or the console's Ctrl+Break) asked the view to end
  kClosed,     // the terminal went away
};

struct tTerminalInput {
  eTerminalEvent event = eTerminalEvent::kTimeout;
  std::string keys;  // the bytes typed, for kKeys
};

class tFullScreen {
 public:
  // Throws tUsageError when stdin or stdout is not a terminal (a console on Windows), or
  // tToolError when it cannot be set up.
  tFullScreen();
  ~tFullScreen();
  tFullScreen(const tFullScreen&) = delete;
  tFullScreen& operator=(const tFullScreen&) = delete;

  tTerminalSize size() const;
  // Writes `bytes` to the terminal. Throws tToolError when it cannot.
  void show(std::string_view bytes);
  // Stops the process as a shell's job (Ctrl+Z), the terminal given back meanwhile; the
  // next wait() after it continues answers kResized. Nothing on Windows.
  void suspend();
  // Waits at most `limit` for a key, a resize or an interrupt.
  tTerminalInput wait(std::chrono::milliseconds limit);

 private:
  void giveBack() noexcept;  // the terminal, the signals and the resources as before

  struct tSaved;  // the platform's terminal settings from before
  std::unique_ptr<tSaved> saved_;
};

}  // namespace kqvexilbdu::tool
