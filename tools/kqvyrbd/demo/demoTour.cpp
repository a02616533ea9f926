#include "tools/kqvyrbd/demo/demoTour.h"

#include <cstdio>

#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tColumn kLegendColumns[] = {
    {"code", "code", 8},
    {"source", "from", 7},
    {"name", "name", 34},
    {"meaning", "meaning", 0},
};

constexpr tColumn kCallColumns[] = {
    {"call", "call", 52},
    {"result", "result", 26},
    {"status", "status", 0},
};

// The library exports eighteen functions; the tour calls each of them.
constexpr size_t kExportedFunctionCount = 18;

}  // namespace

void tTour::step(const std::string& title, std::initializer_list<const char*> narration) {
  endStep();
  if (steps_ == 0) report_.beginList("steps");
  ++steps_;
  report_.beginSection("Step " + std::to_string(steps_) + ". " + title);
  inStep_ = true;
  for (const char* text : narration) report_.note(text);
}

void tTour::beginCalls() {
  if (inCalls_) return;
  report_.beginTable("calls", kCallColumns);
  inCalls_ = true;
}

void tTour::call(const char* function, const std::string& arguments, const std::string& result,
                 int32_t status, int32_t expected, std::initializer_list<int32_t> alsoAccepted) {
  beginCalls();
  ++calls_;
  functions_.insert(function);
  statuses_.insert(status);
  bool asExpected = status == expected;
  for (const int32_t accepted : alsoAccepted) asExpected = asExpected || status == accepted;
  const std::string shown = std::string(function) + "(" + arguments + ")";
  const tValue cells[] = {tValue::text(shown),
                          tValue::text(asExpected ? result : "UNEXPECTED " + result),
                          tValue::status(status)};
  report_.row(cells);
  if (!asExpected) {
    surprises_.push_back(shown + " answered " + std::to_string(status) + " instead of " +
                         std::to_string(expected));
  }
}

void tTour::check(const std::string& what, bool passed) {
  beginCalls();
  const tValue cells[] = {tValue::text("check: " + what), tValue::text(passed ? "yes" : "NO"),
                          tValue::blank()};
  report_.row(cells);
  if (!passed) surprises_.push_back("check failed: " + what);
}

void tTour::remark(const std::string& text) {
  if (inCalls_) {
    report_.endTable();
    inCalls_ = false;
  }
  report_.note(text);
}

void tTour::endStep() {
  if (inCalls_) report_.endTable();
  inCalls_ = false;
  if (inStep_) report_.endSection();
  inStep_ = false;
}

void tTour::showStatusLegend() {
  report_.note("The status codes that the tour met:");
  report_.beginTable("statusCodes", kLegendColumns);
  for (const int32_t code : statuses_) {  // ascending: errors, success, warnings
    const tStatusText status = describeStatus(code);
    char shown[16];
    std::snprintf(shown, sizeof shown, code > 0 ? "%+d" : "%d", static_cast<int>(code));
    const tValue cells[] = {tValue::text(shown), tValue::text(sourceName(status.source)),
                            tValue::text(status.name), tValue::text(status.meaning)};
    report_.row(cells);
  }
  report_.endTable();
}

bool tTour::finish() {
  endStep();
  if (steps_ != 0) report_.endList();
  showStatusLegend();
  report_.field("stepCount", tValue::count(steps_));
  report_.field("callCount", tValue::count(calls_));
  report_.field("functionCount", tValue::count(functions_.size()));
  if (functions_.size() != kExportedFunctionCount) {
    surprises_.push_back("the tour called " + std::to_string(functions_.size()) + " of the " +
                         std::to_string(kExportedFunctionCount) + " functions");
  }
  report_.field("surpriseCount", tValue::count(surprises_.size()));
  for (const auto& surprise : surprises_) report_.note("Surprise: " + surprise);
  return surprises_.empty();
}

}  // namespace kqvexilbdu::tool
