#include "tools/kqvyrbd/validate/validation.h"

#include <vector>

#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tColumn kCheckColumns[] = {
    {"check", "check", 13},          {"result", "result", 6}, {"durationMs", "took", 10},
    {"measured", "measured", 0},     {"lowest", nullptr, 0},  {"highest", nullptr, 0},
    {"thresholdMargin", nullptr, 0}, {"unit", nullptr, 0},
};

tValue figure(const std::optional<double>& value) {
  return value ? tValue::real(*value, 3) : tValue::absent();
}

struct tNamedResult {
  const char* name;
  tCheckResult result;
};

tCheckResult timed(const tCheck& check, tBoardUnderTest& unit) {
  const auto start = std::chrono::steady_clock::now();
  tCheckResult result = check.run(unit);
  result.took = std::chrono::steady_clock::now() - start;
  return result;
}

void reportRow(iReport& report, const tNamedResult& entry) {
  const double milliseconds = std::chrono::duration<double, std::milli>(entry.result.took).count();
  const tCheckFigures& figures = entry.result.figures;
  const tValue cells[] = {tValue::text(entry.name),
                          tValue::text(verdictName(entry.result.verdict)),
                          tValue::real(milliseconds, 2, "ms"),
                          tValue::text(entry.result.measured),
                          figure(figures.lowest),
                          figure(figures.highest),
                          figure(figures.thresholdMargin),
                          figures.unit ? tValue::text(figures.unit) : tValue::absent()};
  report.row(cells);
}

// "9 of 10 checks passed, 1 skipped (sdram)": the counts, naming the checks that did not pass.
std::string summaryOf(const std::vector<tNamedResult>& results) {
  constexpr eVerdict kOthers[] = {eVerdict::kWarn, eVerdict::kFail, eVerdict::kSkip};
  size_t passedCount = 0;
  for (const auto& entry : results) passedCount += entry.result.verdict == eVerdict::kPass;
  std::string summary =
      std::to_string(passedCount) + " of " + std::to_string(results.size()) + " checks passed";
  for (const eVerdict verdict : kOthers) {
    std::string names;
    size_t count = 0;
    for (const auto& entry : results) {
      if (entry.result.verdict != verdict) continue;
      names += std::string(count++ == 0 ? "" : ", ") + entry.name;
    }
    if (count == 0) continue;
    const char* word = verdict == eVerdict::kWarn   ? " warned"
                       : verdict == eVerdict::kFail ? " failed"
                                                    : " skipped";
    summary += ", " + std::to_string(count) + word + " (" + names + ")";
  }
  return summary;
}

}  // namespace

tBoardVerdict validateBoard(iReport& report, const tBoardInterface& board,
                            const tValidateOptions& options) {
  tBoardUnderTest unit;
  unit.rin = board.rin;
  unit.serialNumber = board.serialNumber;
  unit.simulated = options.simulated;
  unit.key = options.key;
  unit.sdram = options.sdram;
  unit.destructive = options.destructive;
  unit.keptFolder = options.keptFolder;

  tBoardVerdict verdict;
  report.beginSection(board.status < 0 ? "interface " + board.path
                                       : "board " + std::to_string(board.rin));
  if (board.status >= 0) {
    report.field("rin", tValue::count(board.rin));
    report.field("serialNumber", tValue::identifier(board.serialNumber));
  }
  // Each row as soon as its check has run, so that a long check shows where it is.
  std::vector<tNamedResult> results;
  report.beginTable("checks", kCheckColumns);
  if (board.status < 0) {
    results.push_back({"selection", failed("its interface " + board.path + " answers " +
                                           statusWords(board.status))});
    reportRow(report, results.back());
  }
  for (size_t i = 0; board.status >= 0 && i < allChecks().size(); ++i) {
    results.push_back({allChecks()[i].name, timed(allChecks()[i], unit)});
    reportRow(report, results.back());
    if (interruptRequested()) {
      verdict.interrupted = true;
      break;
    }
  }
  for (const auto& entry : results) {
    verdict.verdict = worseVerdict(verdict.verdict, entry.result.verdict);
  }
  report.endTable();
  if (unit.bandwidth) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    report.field("sdramReadBandwidthGiBPerSecond",
                 tValue::real(unit.bandwidth->read / kGiB, 2, "GiB/s"));
    report.field("sdramWriteBandwidthGiBPerSecond",
                 tValue::real(unit.bandwidth->write / kGiB, 2, "GiB/s"));
  }
  // A board whose checks were all skipped has not shown that it is healthy, nor that it is not.
  if (verdict.verdict == eVerdict::kSkip) verdict.verdict = eVerdict::kWarn;
  report.field("result", tValue::text(verdictName(verdict.verdict)));
  report.field("summary", tValue::text(summaryOf(results)));
  report.endSection();
  return verdict;
}

}  // namespace kqvexilbdu::tool
