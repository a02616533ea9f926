// The view's console on Windows: virtual-terminal sequences on the output (the same bytes
// as on a POSIX terminal), key and resize events from the console's input, each mode given
// back as it was. Ctrl+C is a key while processed input is off; Ctrl+Break still reaches
// the console handler of interruptWindows.cpp, which the wait looks at in short slices.
#include <windows.h>

#include <algorithm>
#include <string>

#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

constexpr DWORD kSliceMs = 50;

// The bytes a key stands for, as a POSIX terminal sends them, so that one decoder reads
// both (watch/topControls.h).
std::string bytesOfKey(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == FALSE) return {};
  switch (key.wVirtualKeyCode) {
    case VK_NEXT:
      return "\033[6~";
    case VK_PRIOR:
      return "\033[5~";
    case VK_RIGHT:
      return "\033[C";
    case VK_LEFT:
      return "\033[D";
    default:
      break;
  }
  const char c = key.uChar.AsciiChar;
  return c != 0 ? std::string(key.wRepeatCount != 0 ? key.wRepeatCount : 1, c) : std::string();
}

void writeAll(HANDLE output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 16));
    if (::WriteFile(output, bytes.data(), chunk, &written, nullptr) == 0 || written == 0) {
      throw tToolError("cannot write to the console");
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

struct tFullScreen::tSaved {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
};

tFullScreen::tFullScreen() : saved_(std::make_unique<tSaved>()) {
  saved_->input = ::GetStdHandle(STD_INPUT_HANDLE);
  saved_->output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (::GetConsoleMode(saved_->input, &saved_->inputMode) == 0 ||
      ::GetConsoleMode(saved_->output, &saved_->outputMode) == 0) {
    throw tUsageError("the console cannot be set up for the view");
  }
  const DWORD output =
      saved_->outputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (::SetConsoleMode(saved_->output, output) == 0) {
    throw tToolError("this console does not take virtual-terminal sequences (Windows 10 or later)");
  }
  // Keys one by one without echo, Ctrl+C among them, and the console's resize events.
  const DWORD input =
      (saved_->inputMode &
       ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)) |
      ENABLE_WINDOW_INPUT;
  ::SetConsoleMode(saved_->input, input);
  ::FlushConsoleInputBuffer(saved_->input);
  try {
    writeAll(saved_->output, kEnterFullScreen);
  } catch (...) {
    giveBack();
    throw;
  }
}

tFullScreen::~tFullScreen() { giveBack(); }

void tFullScreen::giveBack() noexcept {
  DWORD written = 0;
  ::WriteFile(saved_->output, kLeaveFullScreen.data(), static_cast<DWORD>(kLeaveFullScreen.size()),
              &written, nullptr);
  ::SetConsoleMode(saved_->input, saved_->inputMode);
  ::SetConsoleMode(saved_->output, saved_->outputMode);
}

tTerminalSize tFullScreen::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(saved_->output, &info) == 0) return {};
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return {};
  return {static_cast<size_t>(columns), static_cast<size_t>(rows)};
}

void tFullScreen::show(std::string_view bytes) { writeAll(saved_->output, bytes); }

// A console program has no job control to stop it.
void tFullScreen::suspend() {}

tTerminalInput tFullScreen::wait(std::chrono::milliseconds limit) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  for (;;) {
    if (interruptRequested()) return {eTerminalEvent::kInterrupt, {}};
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return {};
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(end - now, kSliceMs));
    const DWORD waited = ::WaitForSingleObject(saved_->input, slice);
    if (waited == WAIT_FAILED) return {eTerminalEvent::kClosed, {}};
    if (waited != WAIT_OBJECT_0) continue;

    INPUT_RECORD records[64];
    DWORD count = 0;
    if (::ReadConsoleInputA(saved_->input, records, 64, &count) == 0) {
      return {eTerminalEvent::kClosed, {}};
    }
    tTerminalInput input;
    for (DWORD index = 0; index < count; ++index) {
      if (records[index].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        input.event = eTerminalEvent::kResized;
      } else if (records[index].EventType == KEY_EVENT) {
        input.keys += bytesOfKey(records[index].Event.KeyEvent);
      }
    }
    if (input.event == eTerminalEvent::kResized) return input;
    if (!input.keys.empty()) return {eTerminalEvent::kKeys, std::move(input.keys)};
  }
}

}  // namespace kqvexilbdu::tool
