// Captures what the library hands to the debugger output, for the trace tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "win32/emulated/control.h"

namespace kqvexilbdu::test {

class tDebugOutputCapture {
 public:
  tDebugOutputCapture() { emu::setDebugListener(&tDebugOutputCapture::receive, this); }
  ~tDebugOutputCapture() { emu::setDebugListener(nullptr, nullptr); }
  tDebugOutputCapture(const tDebugOutputCapture&) = delete;
  tDebugOutputCapture& operator=(const tDebugOutputCapture&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return texts_;
  }
  // The only text written so far; fails the test when there is not exactly one.
  std::string onlyText() const {
    const auto all = texts();
    EXPECT_EQ(all.size(), 1u) << "texts written to the debugger output";
    return all.empty() ? std::string() : all.back();
  }

 private:
  static void receive(const char* text, void* context) {
    auto* self = static_cast<tDebugOutputCapture*>(context);
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->texts_.emplace_back(text);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace kqvexilbdu::test
