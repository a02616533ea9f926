// SDRAM: the pattern test on a scratch area, which is read first and written back after,
// verified, so that nothing a user stored changes; with --destructive, on all of SDRAM with
// nothing put back. The read and write bandwidth come from the timed calls of the test.
#include <random>

#include "base/text/shownText.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/keySource.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"
#include "tools/kqvyrbd/validate/checks.h"
#include "tools/kqvyrbd/validate/keptArea.h"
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
  // Stopped before it could judge the board: not a failure of the board.
  if (test.interrupted() && !test.wroteAny()) {
    return skipped(std::string("interrupted by ") + interruptCause() +
                   " before the first pattern was written: nothing was changed");
  }
  if (test.interrupted()) {
    return skipped(std::string("interrupted by ") + interruptCause() + " after " +
                   patternList(test));
  }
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

// What an interrupted run kept for this board, put back before anything else: the text
// that says so for the check's line, or the check's failure.
std::optional<std::string> putBackEarlierArea(const tBoardUnderTest& unit,
                                              const tKeptAreaFile& file, tCheckResult& failure) {
  const auto kept = file.load();
  if (!kept) return std::string();
  const std::string where = describe(*kept);
  if (const auto error = putBackArea(unit.rin, unit.key->text(), *kept)) {
    failure = failed("an interrupted run kept " + where + " in " + emu::shownText(file.path()) +
                     ", which could not be put back (" + *error +
                     "); they stay in the file; nothing was tested");
    return std::nullopt;
  }
  file.remove();
  return "first put back the " + where + " an interrupted run kept; ";
}

tCheckResult savingTest(tBoardUnderTest& unit, tSdramTest& test, uint64_t seed) {
  tReadBuffer saved(unit.sdram.length);
  const std::span<uint8_t> bytes(saved.data(), unit.sdram.length);
  static const tKeptFolder kNoFolder;
  const tKeptAreaFile file(unit.keptFolder != nullptr ? *unit.keptFolder : kNoFolder, unit.rin);
  std::optional<std::string> failure;
  std::string before;
  try {
    // Until the saved bytes are back, a second Ctrl-C waits: ending the process in between
    // would leave a pattern where the user's data was.
    tInterruptsDeferred deferred;
    tCheckResult refused;
    const auto earlier = putBackEarlierArea(unit, file, refused);
    if (!earlier) return refused;
    before = *earlier;
    if (auto saveFailure = test.save(bytes)) {
      return failed(before + *saveFailure + "; nothing was written");
    }
    // Kept on disk before the first pattern: a run killed now loses nothing.
    file.store(unit.sdram.address, bytes);
    failure = test.runPatterns();
    if (!test.wroteAny()) {
      // The board refused the first write: the area is as it was, nothing to put back.
      file.remove();
      if (failure)
        return failed(before + "the board took no write: " + *failure + "; nothing was changed");
    } else if (auto restoreFailure = test.restore(bytes)) {
      return failed(before + (failure ? *failure + "; " : std::string()) +
                    "the area was NOT put back (" + *restoreFailure + "); " +
                    (file.enabled() ? "its bytes are kept in " + emu::shownText(file.path()) +
                                          ": the next 'kqvyrbd validate --rin " +
                                          std::to_string(unit.rin) + "' with the key puts them back"
                                    : keepSavedBytes(unit, bytes)));
    } else {
      file.remove();
    }
  } catch (const tToolError& error) {
    return failed(before + error.what() + "; nothing was written");
  }
  tCheckResult result = patternVerdict(test, failure, unit.sdram, seed);
  result.measured = before + result.measured;
  if (test.wroteAny()) result.measured += "; saved and put back, verified";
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
