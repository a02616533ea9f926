// The runtime's bounded formatter, debugger output and DeleteCriticalSection.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

int format(char* buffer, size_t size, size_t count, const char* text, ...) {
  va_list arguments;
  va_start(arguments, text);
  const int result = _vsnprintf_s(buffer, size, count, text, arguments);
  va_end(arguments);
  return result;
}

struct tFormatCase {
  size_t size;
  size_t count;
  const char* argument;  // formatted with "%s"
  int expectedResult;
  const char* expectedText;
};

TEST(tVsnprintfS, writesAtMostWhatFitsAndAlwaysEndsWithNul) {
  const tFormatCase cases[] = {
      {8, _TRUNCATE, "short", 5, "short"},
      {8, _TRUNCATE, "exactly", 7, "exactly"},     // 7 characters and the NUL fill 8
      {8, _TRUNCATE, "too long!", -1, "too lon"},  // cut to size - 1
      {8, 3, "abcdef", -1, "abc"},                 // count below the size limits further
      {8, 3, "ab", 2, "ab"},
      {8, 0, "abc", -1, ""},
      {8, 0, "", 0, ""},
      {8, 8, "fits", 4, "fits"},    // a count past the buffer is fine while it fits...
      {8, 8, "too long!", -1, ""},  // ...and empties the buffer when it does not
      {1, _TRUNCATE, "x", -1, ""},
  };
  for (const auto& [size, count, argument, expectedResult, expectedText] : cases) {
    SCOPED_TRACE(std::string(argument) + " in " + std::to_string(size));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(format(buffer, size, count, "%s", argument), expectedResult);
    EXPECT_STREQ(buffer, expectedText);
    for (size_t index = size; index < sizeof buffer; ++index) {
      EXPECT_EQ(buffer[index], '#') << "written past the buffer at " << index;
    }
  }
}

TEST(tVsnprintfS, refusesInvalidArgumentsWithoutTouchingMemory) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(format(nullptr, 4, _TRUNCATE, "%d", 1), -1);
  EXPECT_EQ(format(buffer, 0, _TRUNCATE, "%d", 1), -1);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(format(buffer, 4, _TRUNCATE, nullptr), -1);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(tVsnprintfS, formatsArguments) {
  char buffer[64];
  EXPECT_EQ(format(buffer, sizeof buffer, _TRUNCATE, "[%s|%04d] %x", "k", 7, 0xbeefu), 13);
  EXPECT_STREQ(buffer, "[k|0007] beef");
}

class tDebugOutputTest : public tPlatformTest {
 protected:
  static void collect(const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text);
  }
  void TearDown() override {
    emu::setDebugListener(nullptr, nullptr);
    tPlatformTest::TearDown();
  }
  std::vector<std::string> heard_;
};

TEST_F(tDebugOutputTest, listenerReceivesEachTextAndNoneDropsThem) {
  OutputDebugStringA("before anyone listens\n");
  emu::setDebugListener(collect, &heard_);
  OutputDebugStringA("first\n");
  OutputDebugStringA("second");
  OutputDebugStringA(nullptr);
  std::vector<std::string> other;
  emu::setDebugListener(collect, &other);
  OutputDebugStringA("third");
  emu::setDebugListener(nullptr, nullptr);
  OutputDebugStringA("after");

  EXPECT_EQ(heard_, (std::vector<std::string>{"first\n", "second"}));
  EXPECT_EQ(other, (std::vector<std::string>{"third"}));
  EXPECT_EQ(emu::callCount(emu::eFunction::OutputDebugStringA), 6u);
}

TEST_F(tDebugOutputTest, deleteCriticalSectionIsACountedNoOp) {
  CRITICAL_SECTION section;
  std::memset(&section, 0x11, sizeof section);
  DeleteCriticalSection(&section);
  DeleteCriticalSection(nullptr);
  EXPECT_EQ(emu::callCount(emu::eFunction::DeleteCriticalSection), 2u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&section)[0], 0x11);
}

}  // namespace
}  // namespace kqvexilbdu::test
