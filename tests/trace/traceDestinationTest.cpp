#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/debugCapture.h"
#include "trace/tConsoleTraceDestination.h"
#include "trace/tTrace.h"
#include "trace/trace.h"
#include "trace/traceInstances.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

TEST(ConsoleTraceDestination, WriteCountedWritesExactlyLengthCharacters) {
  // Not NUL-terminated: reading past the sixth byte would be caught.
  const char data[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  std::string long600(600, 'x');
  struct tCase {
    const char* data;
    uint32_t length;
    std::string expected;
  };
  const tCase cases[] = {
      {data, 3, "abc"},
      {data, 6, "abcdef"},
      {data, 0, ""},
      {nullptr, 3, ""},
      {long600.data(), 600, long600.substr(0, 511)},
  };
  tConsoleTraceDestination destination;
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    test::tDebugCapture capture;
    destination.writeCounted(c.data, c.length);
    EXPECT_EQ(capture.onlyText(), c.expected);
  }
}

TEST(ConsoleTraceDestination, WriteTextTakesPercentSignsLiterally) {
  tConsoleTraceDestination destination;
  {
    test::tDebugCapture capture;
    destination.writeText("100% %s %d");
    EXPECT_EQ(capture.onlyText(), "100% %s %d");
  }
  {
    test::tDebugCapture capture;
    destination.writeText(nullptr);
    EXPECT_EQ(capture.onlyText(), "");
  }
}

TEST(ConsoleTraceDestination, GetSelectionOptionNeverCopiesPastTheBuffer) {
  constexpr char kUntouched = '#';
  const std::string option = " --destination orvo";
  struct tCase {
    uint32_t size;
    std::string stored;  // up to and including the NUL
    int stoppedAt;       // offset of the returned position
  };
  const tCase cases[] = {
      {10, option.substr(0, 9) + '\0', 10},
      {19, option.substr(0, 18) + '\0', 19},
      {20, option + '\0', 19},
      {64, option + '\0', 19},
      {1, std::string(1, '\0'), 1},
      {0, "", 0},
  };
  const tConsoleTraceDestination destination;
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    char buffer[80];
    std::memset(buffer, kUntouched, sizeof(buffer));
    uint32_t needed = 0;
    char* stopped = destination.getSelectionOption(buffer, c.size, &needed);
    EXPECT_EQ(stopped - buffer, c.stoppedAt);
    EXPECT_EQ(needed, 20u);
    EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored);
    // Past the copy only the buffer's last byte is written, with a NUL.
    for (size_t i = c.stored.size(); i < sizeof(buffer); ++i) {
      const char expected = (c.size != 0 && i == c.size - 1) ? '\0' : kUntouched;
      EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
  }
}

TEST(ConsoleTraceDestination, GetSelectionOptionWithoutBufferOnlyReportsTheSize) {
  const tConsoleTraceDestination destination;
  uint32_t needed = 0;
  EXPECT_EQ(destination.getSelectionOption(nullptr, 10, &needed), nullptr);
  EXPECT_EQ(needed, 20u);
  char buffer[4];
  EXPECT_EQ(destination.getSelectionOption(buffer, sizeof(buffer), nullptr), buffer + 4);
  EXPECT_STREQ(buffer, " --");
}

TEST(ConsoleTraceDestination, NameAvailabilityAndQuietOperations) {
  tConsoleTraceDestination destination;
  iTraceDestination& sink = destination;
  test::tDebugCapture capture;
  const uint64_t systemCalls = emu::systemCallCount();
  EXPECT_TRUE(sink.isAvailable());
  EXPECT_STREQ(sink.getName(), "kqsdbg_printf");
  sink.flush();
  sink.close();
  EXPECT_TRUE(capture.texts().empty());
  EXPECT_EQ(emu::systemCallCount(), systemCalls);
}

TEST(TraceObject, DeletesTheLockOnlyWhenItOwnsOneThatWasSetUp) {
  struct tCase {
    bool ownsLock;
    bool isSetUp;
    uint64_t deletions;
  };
  const tCase cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
  tConsoleTraceDestination destination;
  for (const auto& c : cases) {
    SCOPED_TRACE("owns " + std::to_string(c.ownsLock) + ", set up " + std::to_string(c.isSetUp));
    const uint64_t before = emu::callCount(emu::eFunction::DeleteCriticalSection);
    tTrace trace(&destination);
    trace.ownsLock = c.ownsLock;
    trace.lock.isSetUp = c.isSetUp;
    trace.releaseLock();
    EXPECT_EQ(emu::callCount(emu::eFunction::DeleteCriticalSection) - before, c.deletions);
    EXPECT_FALSE(trace.ownsLock);
    EXPECT_EQ(trace.lock.isSetUp, c.isSetUp && !c.ownsLock);
  }
}

TEST(TraceObject, DestructionMakesNoSystemCall) {
  const uint64_t deletions = emu::callCount(emu::eFunction::DeleteCriticalSection);
  const uint64_t systemCalls = emu::systemCallCount();
  {
    tConsoleTraceDestination destination;
    tTrace trace(&destination);
    EXPECT_EQ(trace.linePosition, trace.lineBuffer);
  }
  EXPECT_EQ(emu::callCount(emu::eFunction::DeleteCriticalSection), deletions);
  EXPECT_EQ(emu::systemCallCount(), systemCalls);
}

TEST(TraceObject, DestructorReleasesAnOwnedLock) {
  const uint64_t before = emu::callCount(emu::eFunction::DeleteCriticalSection);
  {
    tConsoleTraceDestination destination;
    tTrace trace(&destination);
    trace.ownsLock = true;
    trace.lock.isSetUp = true;
  }
  EXPECT_EQ(emu::callCount(emu::eFunction::DeleteCriticalSection) - before, 1u);
}

TEST(TraceInstances, AreReadyAtLoad) {
  EXPECT_EQ(libraryTrace.destination, &consoleTraceDestination);
  EXPECT_EQ(libraryTrace.linePosition, libraryTrace.lineBuffer);
  EXPECT_FALSE(libraryTrace.ownsLock);
  EXPECT_FALSE(libraryTrace.lock.isSetUp);
  EXPECT_STREQ(libraryTrace.destination->getName(), "kqsdbg_printf");
}

TEST(TraceSettings, HoldTheDebuggerOutputTheSevenFormattersAndThresholdZero) {
  const tTracePrefixFormatter expected[] = {
      formatOpenBracket,     formatComponent, formatFirstSeparator, formatFile,
      formatSecondSeparator, formatLine,      formatCloseBracket,   nullptr};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(kTraceSettings.tracePrefixFormatters[i], expected[i]) << "formatter " << i;
  }
  EXPECT_EQ(kTraceSettings.traceReportThreshold, 0);
  test::tDebugCapture capture;
  kTraceSettings.traceOutput("straight through");
  EXPECT_EQ(capture.onlyText(), "straight through");
}

TEST(TraceSettings, AssertHookCountsAndReturnsWithoutWriting) {
  test::tDebugCapture capture;
  const uint64_t before = traceAssertHookCalls();
  kTraceSettings.traceAssertHook({"file", 1, "\n"}, "pending == false");
  kTraceSettings.traceAssertHook({"file", 2, "\n"}, "");
  EXPECT_EQ(traceAssertHookCalls() - before, 2u);
  EXPECT_TRUE(capture.texts().empty());
}

}  // namespace
}  // namespace kqvexilbdu::nKQORVO000
