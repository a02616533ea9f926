// Progress of long work on a terminal, on stderr: a line for a transfer (bytes, MiB/s, time
// left), the elapsed time for a single long call. Shown only once the work has taken half
// a second, whatever its size, and only where the command allows it (stderr a terminal,
// no --json); the line is cleared when the work ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kqvexilbdu::tool {

class tProgress {
 public:
  // `total` is empty when the length is not known in advance (a pipe).
  tProgress(bool enabled, std::string label, std::optional<uint64_t> total);
  ~tProgress();
  tProgress(const tProgress&) = delete;
  tProgress& operator=(const tProgress&) = delete;

  void update(uint64_t done);
  // Clears the line if one was shown.
  void finish();

 private:
  using tClock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::string label_;
  std::optional<uint64_t> total_;
  tClock::time_point start_ = tClock::now();
  tClock::time_point lastDrawn_{};
};

// The elapsed time of one call that cannot report its own progress, drawn by a thread of
// its own while the object lives.
class tElapsedTime {
 public:
  tElapsedTime(bool enabled, std::string label);
  ~tElapsedTime();
  tElapsedTime(const tElapsedTime&) = delete;
  tElapsedTime& operator=(const tElapsedTime&) = delete;

 private:
  void draw();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread drawer_;
};

// The bytes that draw `text` over a line that showed `shownBefore` bytes: with
// `clearsToEnd` (the terminal takes "\033[K") the text and the escape that clears the rest;
// otherwise (a console without virtual-terminal processing) the text padded with spaces
// over what was there. An empty `text` clears the line.
std::string redrawnLine(const std::string& text, size_t shownBefore, bool clearsToEnd);

// "12.5 MiB/s" style figures, also used in the reports' notes.
std::string mebibytes(uint64_t bytes);

}  // namespace kqvexilbdu::tool
