// Captures the texts written to the emulated debugger output while it is alive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {

class tDebugCapture {
 public:
  tDebugCapture() { emu::setDebugListener(&tDebugCapture::receive, this); }
  ~tDebugCapture() { emu::setDebugListener(nullptr, nullptr); }
  tDebugCapture(const tDebugCapture&) = delete;
  tDebugCapture& operator=(const tDebugCapture&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

  // The only text written so far; fails the test when there is not exactly one.
  std::string onlyText() const {
    const auto all = texts();
    EXPECT_EQ(all.size(), 1u) << "texts written to the debugger output";
    return all.empty() ? std::string() : all.back();
  }

  // Runs when the first line of an assertion report arrives, on the reporting thread,
  // before the reporting site goes on.
  std::function<void()> onAssertion;

 private:
  static void receive(const char* text, void* context) {
    auto& capture = *static_cast<tDebugCapture*>(context);
    {
      std::lock_guard lock(capture.mutex_);
      capture.texts_.emplace_back(text);
    }
    if (capture.onAssertion && std::strstr(text, "!!!ASSERT!!!") != nullptr) capture.onAssertion();
  }

  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace kqvexilbdu::test
