#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/allocationCounter.h"
#include "tests/support/debugCapture.h"
#include "trace/trace.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

constexpr const char kTransportFile[] = "protons\\driver\\windowsU\\tDeviceInterfaceProxy";
constexpr const char kTransportPrefix[] = "[  kqVyrBDu|r\\windowsU\\tDeviceInterfaceProxy|0109] ";
static_assert(sizeof(kTransportPrefix) - 1 == kTracePrefixLength);

std::string textOfLength(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST(TraceLine, WritesPrefixMessageAndEnding) {
  test::tDebugCapture capture;
  traceLine({kTransportFile, 109, "\n"}, "value %d of %s", 42, "x");
  EXPECT_EQ(capture.onlyText(), std::string(kTransportPrefix) + "value 42 of x\n");
}

TEST(TraceLine, PrefixFieldsHaveFixedWidths) {
  struct tCase {
    const char* file;
    int32_t line;
    std::string fileField;
    const char* lineField;
  };
  const std::string forty = "0123456789" + textOfLength(30);
  const tCase cases[] = {
      {"", 1, std::string(32, ' '), "0001"},
      {nullptr, 7, std::string(32, ' '), "0007"},
      {"abcdefghijklmnopqrst", 42, std::string(12, ' ') + "abcdefghijklmnopqrst", "0042"},
      {"abcdefghijklmnopqrstuvwxyz012345", 109, "abcdefghijklmnopqrstuvwxyz012345", "0109"},
      {forty.c_str(), 1234, forty.substr(8), "1234"},
      {"f", 12345, std::string(31, ' ') + "f", "2345"},
      {"f", 0, std::string(31, ' ') + "f", "0000"},
      {"f", -7, std::string(31, ' ') + "f", "0007"},
      {"f", INT32_MIN, std::string(31, ' ') + "f", "3648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    test::tDebugCapture capture;
    traceLine({c.file, c.line, "\n"}, "m");
    EXPECT_EQ(capture.onlyText(), "[  kqVyrBDu|" + c.fileField + "|" + c.lineField + "] m\n");
  }
}

TEST(TraceLine, LongMessageIsCutSoThatTheEndingFits) {
  const std::string message = textOfLength(600);
  struct tCase {
    const char* ending;
    std::string expectedTail;
  };
  const std::string longEnding = std::string(600, 'e');
  const tCase cases[] = {
      {"\n", message.substr(0, 459) + "\n"},
      {"\r\n", message.substr(0, 458) + "\r\n"},
      {"", message.substr(0, 460)},
      {nullptr, message.substr(0, 460)},
      // An ending longer than the line leaves the prefix whole and fills the rest.
      {longEnding.c_str(), longEnding.substr(0, 460)},
  };
  for (const auto& c : cases) {
    test::tDebugCapture capture;
    traceLine({kTransportFile, 109, c.ending}, "%s", message.c_str());
    const std::string text = capture.onlyText();
    EXPECT_EQ(text.size(), 511u);
    EXPECT_EQ(text, kTransportPrefix + c.expectedTail);
  }
}

// Called through pointers, which carry no format check: the library has to survive a null
// format that the compiler would reject at a direct call.
TEST(TraceWriters, NullFormatWritesNothingBeyondPrefixAndEnding) {
  auto* const line = &traceLine;
  auto* const print = &tracePrint;
  {
    test::tDebugCapture capture;
    line({kTransportFile, 109, "\n"}, nullptr);
    EXPECT_EQ(capture.onlyText(), std::string(kTransportPrefix) + "\n");
  }
  {
    test::tDebugCapture capture;
    print(nullptr);
    EXPECT_EQ(capture.onlyText(), "");
  }
}

TEST(TracePrint, FormatsAndCutsAtFiveHundredEleven) {
  const std::string long600 = textOfLength(600);
  {
    test::tDebugCapture capture;
    tracePrint("%d-%s %u%%", 42, "x", 7u);
    EXPECT_EQ(capture.onlyText(), "42-x 7%");
  }
  {
    test::tDebugCapture capture;
    tracePrint("%s", long600.c_str());
    EXPECT_EQ(capture.onlyText(), long600.substr(0, 511));
  }
}

TEST(TraceReport, WritesOnlyAtOrAboveTheThreshold) {
  struct tCase {
    int32_t level;
    bool written;
  };
  const tCase cases[] = {
      {kTraceLevel, true}, {0, true}, {INT32_MAX, true}, {-1, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    test::tDebugCapture capture;
    const uint64_t formatted = emu::callCount(emu::eFunction::_vsnprintf_s);
    traceReport(c.level, {kTransportFile, 109, "\n"}, "pending %d", 1);
    if (c.written) {
      EXPECT_EQ(capture.onlyText(), std::string(kTransportPrefix) + "pending 1\n");
    } else {
      EXPECT_TRUE(capture.texts().empty());
      EXPECT_EQ(emu::callCount(emu::eFunction::_vsnprintf_s), formatted);
    }
  }
}

TEST(TraceDebug, NeverReachesTheDebuggerAndFormatsNothing) {
  test::tDebugCapture capture;
  const uint64_t formatted = emu::callCount(emu::eFunction::_vsnprintf_s);
  const uint64_t systemCalls = emu::systemCallCount();
  traceDebug(kTraceLevel, "Opening \"%s\". status: %d", "\\\\?\\device", -52006);
  traceDebug(kTraceLevel, "getInterfacePath() failed. error: %d", 122);
  traceDebug(INT32_MAX, "%s", "anything");
  EXPECT_TRUE(capture.texts().empty());
  EXPECT_EQ(emu::callCount(emu::eFunction::_vsnprintf_s), formatted);
  EXPECT_EQ(emu::systemCallCount(), systemCalls);
}

TEST(TraceWriters, MakeNoAllocation) {
  const std::string message = textOfLength(600);
  test::tAllocationCounter counter;
  traceLine({kTransportFile, 109, "\n"}, "%s", message.c_str());
  traceReport(kTraceLevel, {kTransportFile, 109, "\n"}, "%d", 1);
  tracePrint("%s", message.c_str());
  traceDebug(kTraceLevel, "%d", 2);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::nKQORVO000
