// SDRAM: the pattern test on a scratch area, which is read first and written back after,
// verified, so that nothing a user stored changes; with --destructive, on all of SDRAM with
// nothing put back. The read and write bandwidth come from the timed calls of the test.
#include <random>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/keySource.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"
#include "tools/kqvyrbd/validate/checks.h"
#include "tools/kqvyrbd/validate/sdramTest.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tSdramArea kWholeSdram = {0, static_cast<uint32_t>(emu::board::kSdramSize)};

std::string gibPerSecond(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB/s", bytesPerSecond / (1024.0 * 1024.0 * 1024.0));
  return text;
}

std::string patternList(const tSdramTest& test) {
  std::string list;
  for (const ePattern pattern : test.patternsDone()) {
    list += std::string(list.empty() ? "" : ", ") + patternName(pattern);
  }
  return list.empty() ? "no pattern" : list;
}

std::string areaText(const tSdramArea& area) {
  return mebibytes(area.length) + " at " + hexWord(area.address);
}

// The verdict of the patterns, before anything about putting the area back.
tCheckResult patternVerdict(tSdramTest& test, const std::optional<std::string>& failure,
                            const tSdramArea& area, uint64_t seed) {
  if (failure) return failed(*failure);
  if (test.interrupted()) return failed("interrupted by Ctrl-C after " + patternList(test));
  return passed(areaText(area) + ": " + patternList(test) + " (seed " + hexWord(seed, 16) +
                "): no error");
}

void noteBandwidth(tBoardUnderTest& unit, const tSdramTest& test, tCheckResult& result) {
  if (test.bestWriteRate() <= 0.0 || test.bestReadRate() <= 0.0) return;
  unit.bandwidth = tSdramBandwidth{test.bestReadRate(), test.bestWriteRate()};
  result.measured += "; write " + gibPerSecond(unit.bandwidth->write) + ", read " +
                     gibPerSecond(unit.bandwidth->read) + " (the best pass)";
}

// When the saved bytes could not be put back, they go to a new file in the current folder,
// so that the user can write them back once the board works again; what to do is said.
std::string keepSavedBytes(const tBoardUnderTest& unit, std::span<const uint8_t> saved) {
  const std::string address = hexWord(unit.sdram.address);
  const std::string base = "kqvyrbd-sdram-rin" + std::to_string(unit.rin) + "-" + address;
  try {
    for (int attempt = 1; attempt <= 100; ++attempt) {
      std::string name = base;
      if (attempt > 1) name += '-' + std::to_string(attempt);
      name += ".bin";
      if (!writeNewFile(name, saved)) continue;
      return "its " + std::to_string(saved.size()) + " bytes are kept in '" + name +
             "': 'kqvyrbd sdram write --rin " + std::to_string(unit.rin) + " --address " + address +
             " --in " + name + "' puts them back once the board works again";
    }
    return "its bytes could not be kept: 100 files named " + base + "*.bin exist already";
  } catch (const tToolError& error) {
    return std::string("its bytes could not be kept: ") + error.what();
  }
}

tCheckResult destructiveTest(tBoardUnderTest& unit, tSdramTest& test, uint64_t seed) {
  const auto failure = test.runPatterns();
  tCheckResult result = patternVerdict(test, failure, kWholeSdram, seed);
  result.measured += "; destructive: SDRAM holds the test's patterns now";
  noteBandwidth(unit, test, result);
  return result;
}

tCheckResult savingTest(tBoardUnderTest& unit, tSdramTest& test, uint64_t seed) {
  tReadBuffer saved(unit.sdram.length);
  const std::span<uint8_t> bytes(saved.data(), unit.sdram.length);
  std::optional<std::string> failure;
  {
    // Until the saved bytes are back, a second Ctrl-C waits: ending the process in between
    // would leave a pattern where the user's data was.
    tInterruptsDeferred deferred;
    if (auto saveFailure = test.save(bytes)) return failed(*saveFailure + "; nothing was written");
    failure = test.runPatterns();
    if (auto restoreFailure = test.restore(bytes)) {
      return failed((failure ? *failure + "; " : std::string()) + "the area was NOT put back (" +
                    *restoreFailure + "); " + keepSavedBytes(unit, bytes));
    }
  }
  tCheckResult result = patternVerdict(test, failure, unit.sdram, seed);
  result.measured += "; saved and put back, verified";
  noteBandwidth(unit, test, result);
  return result;
}

}  // namespace

tCheckResult checkSdram(tBoardUnderTest& unit) {
  if (unit.key == nullptr) {
    return skipped(
        "writes, so it needs the board's key: give --key-file FILE, --key-env NAME "
        "or --key-prompt");
  }
  const uint64_t seed = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  tSdramTest test(unit.rin, unit.key->text(), unit.destructive ? kWholeSdram : unit.sdram, seed);
  return unit.destructive ? destructiveTest(unit, test, seed) : savingTest(unit, test, seed);
}

}  // namespace kqvexilbdu::tool
