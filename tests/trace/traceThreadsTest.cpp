#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/debugCapture.h"
#include "trace/trace.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 200;

// A message long enough that a mixed-up line would show.
std::string filler(int thread, int line) {
  return std::string(static_cast<size_t>(100 + line), static_cast<char>('a' + thread));
}

TEST(TraceThreads, LinesOfDifferentThreadsNeverMix) {
  std::vector<std::string> texts;
  {
    test::tDebugCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLinesPerThread; ++i) {
          traceLine({"tests\\trace\\threads", t, "\n"}, "thread %d line %d %s", t, i,
                    filler(t, i).c_str());
        }
      });
    }
    for (auto& thread : threads) thread.join();
    texts = capture.texts();
  }
  ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  const std::string file = "tests\\trace\\threads";
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      expected.insert("[  kqVyrBDu|" + std::string(32 - file.size(), ' ') + file + "|000" +
                      std::to_string(t) + "] thread " + std::to_string(t) + " line " +
                      std::to_string(i) + " " + filler(t, i) + "\n");
    }
  }
  size_t unexpected = 0;
  for (const auto& text : texts) {
    if (expected.erase(text) == 0) ++unexpected;
  }
  EXPECT_EQ(unexpected, 0u) << "texts that are not one whole line";
  EXPECT_TRUE(expected.empty()) << expected.size() << " lines missing";
}

TEST(TraceThreads, AssertHookCountsEveryCall) {
  const uint64_t before = traceAssertHookCalls();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) kTraceSettings.traceAssertHook({"f", i, "\n"}, "x");
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(traceAssertHookCalls() - before, static_cast<uint64_t>(kThreads) * 1000);
}

}  // namespace
}  // namespace kqvexilbdu::nKQORVO000
