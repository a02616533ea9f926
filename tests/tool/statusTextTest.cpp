// The tool's text for status codes: the library's names for its codes, the simulated
// driver's names only for simulated boards, and a real driver's codes by number alone.
#include <gtest/gtest.h>

#include <string>

#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {
namespace {

struct tCase {
  int32_t code;
  eBoards boards;
  const char* name;
  eStatusSource source;
};

TEST(ToolStatusText, NamesBySourceAndBoards) {
  const tCase cases[] = {
      {0, eBoards::kReal, "success", eStatusSource::kLibrary},
      {-52005, eBoards::kReal, "kOrvoStatusInvalidParameter", eStatusSource::kLibrary},
      {-410019, eBoards::kSimulated, "kVyrStatusBoardNotFound", eStatusSource::kLibrary},
      {-420003, eBoards::kSimulated, "kDriverStatusKeyRefused", eStatusSource::kBoard},
      {420100, eBoards::kSimulated, "kDriverStatusTemperatureAboveThreshold",
       eStatusSource::kBoard},
      {-420003, eBoards::kReal, "driver status", eStatusSource::kUnknown},
      {420100, eBoards::kReal, "driver status", eStatusSource::kUnknown},
      {-7, eBoards::kSimulated, "driver status", eStatusSource::kUnknown},
  };
  for (const tCase& c : cases) {
    const tStatusText text = describeStatus(c.code, c.boards);
    EXPECT_EQ(text.code, c.code);
    EXPECT_STREQ(text.name, c.name) << c.code;
    EXPECT_EQ(text.source, c.source) << c.code;
    EXPECT_FALSE(std::string(text.meaning).empty()) << c.code;
  }
  EXPECT_EQ(std::string(describeStatus(-420003, eBoards::kReal).meaning),
            "an error reported by the board's driver");
  EXPECT_EQ(std::string(describeStatus(420100, eBoards::kReal).meaning),
            "a warning reported by the board's driver");
  EXPECT_STREQ(sourceName(describeStatus(-420003, eBoards::kReal).source), "driver");
}

TEST(ToolStatusText, ARunDescribesSimulatedBoardsUnlessToldOtherwise) {
  EXPECT_STREQ(describeStatus(-420003).name, "kDriverStatusKeyRefused");
}

}  // namespace
}  // namespace kqvexilbdu::tool
