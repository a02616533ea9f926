#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "trace/trace.h"
#include "trace/traceField.h"

namespace kqvexilbdu::nKQORVO000 {
namespace {

constexpr char kUntouched = '#';

struct tRoomCase {
  const char* name;
  tTracePrefixFormatter formatter;
  uint32_t room;
  std::string written;  // the characters before the NUL
  int returnedOffset;   // where the NUL lands, relative to the write position
};

class PrefixFormatterRoom : public ::testing::TestWithParam<tRoomCase> {};

// The write position sits inside a larger buffer so that a NUL placed before it, and any
// byte written past the room, can be seen.
TEST_P(PrefixFormatterRoom, StopsAtTheEndOfItsRoom) {
  const tRoomCase& c = GetParam();
  const tTraceContext context{"abcdefghijklmnopqrst", 109, "\n"};
  char buffer[80];
  std::memset(buffer, kUntouched, sizeof(buffer));
  char* const position = buffer + 8;

  char* const returned = c.formatter(position, c.room, context);

  ASSERT_EQ(returned - position, c.returnedOffset);
  EXPECT_EQ(*returned, '\0');
  if (c.returnedOffset >= 0) {
    EXPECT_EQ(std::string(position, static_cast<size_t>(c.returnedOffset)), c.written);
  }
  for (const char* byte = position + c.room; byte < buffer + sizeof(buffer); ++byte) {
    EXPECT_EQ(*byte, kUntouched) << "written past the room at " << (byte - position);
  }
  for (const char* byte = buffer; byte < position - 1; ++byte) EXPECT_EQ(*byte, kUntouched);
  if (c.returnedOffset >= 0) {
    EXPECT_EQ(position[-1], kUntouched);
  }
}

const std::string kTwentyCharFile = "abcdefghijklmnopqrst";
const std::string kFileField = std::string(12, ' ') + kTwentyCharFile;

INSTANTIATE_TEST_SUITE_P(
    EveryFormatter, PrefixFormatterRoom,
    ::testing::Values(tRoomCase{"OpenBracketFits", formatOpenBracket, 2, "[", 1},
                      tRoomCase{"OpenBracketNoRoomForNul", formatOpenBracket, 1, "", 0},
                      tRoomCase{"OpenBracketNoRoom", formatOpenBracket, 0, "", -1},
                      tRoomCase{"ComponentFits", formatComponent, 11, "  kqVyrBDu", 10},
                      tRoomCase{"ComponentCutAtLast", formatComponent, 10, "  kqVyrBD", 9},
                      tRoomCase{"ComponentCutInPadding", formatComponent, 3, "  ", 2},
                      tRoomCase{"ComponentNoRoom", formatComponent, 0, "", -1},
                      tRoomCase{"FirstSeparatorFits", formatFirstSeparator, 5, "|", 1},
                      tRoomCase{"FirstSeparatorNoRoom", formatFirstSeparator, 0, "", -1},
                      tRoomCase{"FileFits", formatFile, 33, kFileField, 32},
                      tRoomCase{"FileCutAtLast", formatFile, 32, kFileField.substr(0, 31), 31},
                      tRoomCase{"FileCutAfterPadding", formatFile, 14, kFileField.substr(0, 13),
                                13},
                      tRoomCase{"FileCutInPadding", formatFile, 6, "     ", 5},
                      tRoomCase{"FileRoomForNulOnly", formatFile, 1, "", 0},
                      tRoomCase{"FileNoRoom", formatFile, 0, "", -1},
                      tRoomCase{"SecondSeparatorFits", formatSecondSeparator, 2, "|", 1},
                      tRoomCase{"SecondSeparatorNoRoom", formatSecondSeparator, 0, "", -1},
                      tRoomCase{"LineFits", formatLine, 5, "0109", 4},
                      tRoomCase{"LineCut", formatLine, 3, "01", 2},
                      tRoomCase{"LineNoRoom", formatLine, 0, "", -1},
                      tRoomCase{"CloseBracketFits", formatCloseBracket, 3, "] ", 2},
                      tRoomCase{"CloseBracketCut", formatCloseBracket, 2, "]", 1},
                      tRoomCase{"CloseBracketNoRoom", formatCloseBracket, 0, "", -1}),
    [](const ::testing::TestParamInfo<tRoomCase>& param) { return param.param.name; });

TEST(PrefixFormatters, RightAlignmentKeepsTheEndOfALongText) {
  struct tCase {
    const char* text;
    size_t width;
    const char* field;
  };
  const tCase cases[] = {
      {"kqVyrBDu", 10, "  kqVyrBDu"},
      {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"},
      {"ABCDEFGHIJKL", 10, "CDEFGHIJKL"},
      {"", 4, "    "},
      {nullptr, 4, "    "},
  };
  for (const auto& c : cases) {
    char buffer[40];
    char* end = writeRightAligned(buffer, sizeof(buffer), c.text, c.width);
    EXPECT_STREQ(buffer, c.field);
    EXPECT_EQ(end, buffer + c.width);
  }
}

TEST(PrefixFormatters, WriteDecimalWritesDigitsAndReturnsTheNul) {
  struct tCase {
    uint64_t value;
    const char* text;
  };
  const tCase cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {4294967295u, "4294967295"},
      {UINT64_MAX, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    std::memset(buffer, kUntouched, sizeof(buffer));
    char* end = writeDecimal(buffer, c.value);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(end, buffer + std::strlen(c.text));
    EXPECT_EQ(end[1], kUntouched);
  }
}

}  // namespace
}  // namespace kqvexilbdu::nKQORVO000
