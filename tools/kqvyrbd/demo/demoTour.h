// The bookkeeping of the guided tour: steps with their narration, each library call with
// its result and status, checks of what came back, and whether everything happened as the
// tour expects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "tools/kqvyrbd/output/report.h"

namespace kqvexilbdu::tool {

class tTour {
 public:
  explicit tTour(iReport& report) : report_(report) {}

  // Ends the former step and starts one: its title, then its narration.
  void step(const std::string& title, std::initializer_list<const char*> narration);
  // One library call: `function` and `arguments` as shown, what it gave, and its status,
  // which the tour expects to be `expected` (or one of `alsoAccepted`).
  void call(const char* function, const std::string& arguments, const std::string& result,
            int32_t status, int32_t expected = 0, std::initializer_list<int32_t> alsoAccepted = {});
  // A check of the data the calls moved.
  void check(const std::string& what, bool passed);
  // A remark after the step's calls.
  void remark(const std::string& text);
  // Ends the last step and reports the summary; true when everything was as expected.
  bool finish();

 private:
  void beginCalls();
  void endStep();
  void showStatusLegend();

  iReport& report_;
  bool inStep_ = false;
  bool inCalls_ = false;
  unsigned steps_ = 0;
  unsigned calls_ = 0;
  std::set<std::string> functions_;
  std::set<int32_t> statuses_;  // every status the calls answered, for the closing legend
  std::vector<std::string> surprises_;
};

}  // namespace kqvexilbdu::tool
