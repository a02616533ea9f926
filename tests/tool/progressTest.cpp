// The elapsed time of a single long call, drawn on stderr by a thread while the call runs:
// nothing for a call that ends within half a second, a line with the label and the seconds
// for a longer one, and the line cleared when the call ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tools/kqvyrbd/output/progress.h"

namespace kqvexilbdu::tool {
namespace {

std::string elapsedTimeShownFor(std::chrono::milliseconds call, bool enabled = true) {
  testing::internal::CaptureStderr();
  {
    const tElapsedTime elapsed(enabled, "flash clear");
    std::this_thread::sleep_for(call);
  }
  return testing::internal::GetCapturedStderr();
}

TEST(ElapsedTime, ShownOnlyForACallLongerThanHalfASecondAndClearedAtItsEnd) {
  EXPECT_EQ(elapsedTimeShownFor(std::chrono::milliseconds(50)), "");
  EXPECT_EQ(elapsedTimeShownFor(std::chrono::milliseconds(1500), false), "");

  const std::string shown = elapsedTimeShownFor(std::chrono::milliseconds(1500));
  // Drawn first after half a second, then again as the seconds go by, each over the last.
  const std::regex line("\rflash clear: ([0-9]+\\.[0-9]) s\033\\[K");
  std::vector<double> seconds;
  for (auto match = std::sregex_iterator(shown.begin(), shown.end(), line);
       match != std::sregex_iterator(); ++match) {
    seconds.push_back(std::stod((*match)[1]));
  }
  ASSERT_GE(seconds.size(), 2u) << shown;
  EXPECT_EQ(shown.find("\rflash clear: "), 0u) << shown;
  EXPECT_GE(seconds.front(), 0.5);
  EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end())) << shown;
  EXPECT_LT(seconds.back(), 60.0);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;  // the line is cleared
}

// Where the terminal does not clear to the line's end (a console without virtual-terminal
// processing), a shorter line is padded over the longer one before it, and the clearing
// leaves nothing of it; no escape is written.
TEST(ProgressLine, PlainRedrawsCoverWhatWasShownBefore) {
  EXPECT_EQ(redrawnLine("sdram: 1.0 MiB", 0, true), "\rsdram: 1.0 MiB\033[K");
  EXPECT_EQ(redrawnLine("", 9, true), "\r\033[K");
  EXPECT_EQ(redrawnLine("ab", 0, false), "\rab");
  EXPECT_EQ(redrawnLine("ab", 5, false), "\rab   ");
  EXPECT_EQ(redrawnLine("abcdef", 5, false), "\rabcdef");
  EXPECT_EQ(redrawnLine("", 4, false), "\r    \r");
}

}  // namespace
}  // namespace kqvexilbdu::tool
