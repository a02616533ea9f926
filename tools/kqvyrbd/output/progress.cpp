#include "tools/kqvyrbd/output/progress.h"

#include <atomic>
#include <cstdio>

#include "tools/kqvyrbd/platform/hostPlatform.h"

namespace kqvexilbdu::tool {
namespace {

constexpr std::chrono::milliseconds kShowAfter{500};
constexpr std::chrono::milliseconds kRedrawEvery{100};

// The length of the line on stderr; one progress line is drawn at a time.
std::atomic<size_t> shownLength{0};

void drawLine(const std::string& text) {
  const std::string bytes =
      redrawnLine(text, shownLength.exchange(text.size()), standardErrorClearsLines());
  std::fputs(bytes.c_str(), stderr);
  std::fflush(stderr);
}

void clearLine() { drawLine(""); }

std::string minutesAndSeconds(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string redrawnLine(const std::string& text, size_t shownBefore, bool clearsToEnd) {
  if (clearsToEnd) return "\r" + text + "\033[K";
  std::string bytes = "\r" + text;
  if (shownBefore > text.size()) bytes.append(shownBefore - text.size(), ' ');
  if (text.empty()) bytes += '\r';
  return bytes;
}

std::string mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

tProgress::tProgress(bool enabled, std::string label, std::optional<uint64_t> total)
    : enabled_(enabled), label_(std::move(label)), total_(total) {}

tProgress::~tProgress() { finish(); }

void tProgress::update(uint64_t done) {
  if (!enabled_) return;
  const auto now = tClock::now();
  if (now - start_ < kShowAfter || (shown_ && now - lastDrawn_ < kRedrawEvery)) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = static_cast<double>(done) / seconds;
  char figures[160];
  if (total_ && *total_ > 0) {
    const double left =
        rate > 0 ? static_cast<double>(*total_ - std::min(done, *total_)) / rate : 0.0;
    std::snprintf(figures, sizeof figures, "%s of %s (%.0f%%), %.1f MiB/s, %s left",
                  mebibytes(done).c_str(), mebibytes(*total_).c_str(),
                  100.0 * static_cast<double>(done) / static_cast<double>(*total_),
                  rate / (1024.0 * 1024.0), minutesAndSeconds(left).c_str());
  } else {
    std::snprintf(figures, sizeof figures, "%s, %.1f MiB/s", mebibytes(done).c_str(),
                  rate / (1024.0 * 1024.0));
  }
  drawLine(label_ + ": " + figures);
  shown_ = true;
  lastDrawn_ = now;
}

void tProgress::finish() {
  if (shown_) clearLine();
  shown_ = false;
  enabled_ = false;
}

tElapsedTime::tElapsedTime(bool enabled, std::string label) : label_(std::move(label)) {
  if (enabled) drawer_ = std::thread([this] { draw(); });
}

tElapsedTime::~tElapsedTime() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
}

void tElapsedTime::draw() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, kShowAfter, [this] { return done_; })) return;
  do {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    drawLine(label_ + ": " + text);
  } while (!wake_.wait_for(lock, kRedrawEvery, [this] { return done_; }));
  clearLine();
}

}  // namespace kqvexilbdu::tool
