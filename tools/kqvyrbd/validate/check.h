// One check of `validate`: a small function that looks at one side of a board's health and
// returns its verdict (PASS, WARN, FAIL or SKIP), what it measured and how long it took.
// The text and JSON reports walk the list of these results.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kqvexilbdu::tool {

class tKey;
class tKeptFolder;

enum class eVerdict { kPass, kWarn, kFail, kSkip };

// "PASS", "WARN", "FAIL", "SKIP".
const char* verdictName(eVerdict verdict) noexcept;
// The verdict that stands for both: FAIL over WARN over PASS; SKIP only where nothing else is.
eVerdict worseVerdict(eVerdict a, eVerdict b) noexcept;

// What a check read, as figures beside its line of words (JSON only): the lowest and the
// highest reading of a sensor's channels, or the hottest temperature and how far below the
// shutdown threshold it is; absent where the check reads no such figure.
struct tCheckFigures {
  std::optional<double> lowest;
  std::optional<double> highest;
  std::optional<double> thresholdMargin;
  const char* unit = nullptr;
};

struct tCheckResult {
  eVerdict verdict = eVerdict::kPass;
  std::string measured;  // one line: what the check saw, or why it could not look
  std::chrono::steady_clock::duration took{};
  tCheckFigures figures;
};

// The place of SDRAM that the pattern test covers.
struct tSdramArea {
  uint32_t address = 0;
  uint32_t length = 0;
};

// The SDRAM throughput that the pattern test measured, in bytes per second.
struct tSdramBandwidth {
  double read = 0.0;
  double write = 0.0;
};

// What the checks of one board work with.
struct tBoardUnderTest {
  uint32_t rin = 0;
  uint64_t serialNumber = 0;
  bool simulated = false;     // the register map is known (sim/hardware/boardMap.h) only then
  const tKey* key = nullptr;  // null when no key source was given
  tSdramArea sdram;           // the scratch area of the non-destructive test
  bool destructive = false;   // the pattern test covers all of SDRAM and restores nothing
  const tKeptFolder* keptFolder = nullptr;   // where the area's bytes are kept during the test
  std::optional<tSdramBandwidth> bandwidth;  // set by the SDRAM check when it measured one
};

struct tCheck {
  const char* name;  // "temperature", "sdram"
  tCheckResult (*run)(tBoardUnderTest& board);
};

// Every check, in the order they run: the cheap reads first, the SDRAM and flash last.
std::span<const tCheck> allChecks();

// Shorthands for a check's verdict.
tCheckResult passed(std::string measured);
tCheckResult warned(std::string measured);
tCheckResult failed(std::string measured);
tCheckResult skipped(std::string measured);

}  // namespace kqvexilbdu::tool
