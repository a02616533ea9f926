// The rule file of a state directory, `faults.txt`: one rule a line (faultRule.h), lines
// beginning with '#' and blank lines ignored, so that it can be read and written by hand.
// Writers (the tool, kqvyrbd.testing) change it through the functions below, which write it
// whole aside and rename it into place and then bump the change count of `faults.shared`,
// so that every process on the directory follows the new rules from its next request. A
// hand edit is seen too, within a few milliseconds (tFaultBook).
#pragma once

#include <string>
#include <vector>

#include "base/files/tStateFolder.h"
#include "sim/faults/faultRule.h"
#include "sim/faults/tFaultShared.h"

namespace kqvexilbdu::emu {

inline constexpr const char* kFaultFileName = "faults.txt";
inline constexpr size_t kLargestFaultFile = 64 * 1024;

// The rules of the directory (none when there is no file); false with the line and the
// reason when the file cannot be read or holds a line that is no rule.
bool readFaultRules(const tStateFolder& directory, std::vector<tFaultRule>& rules,
                    std::string& error);

struct tListedRule {
  tFaultRule rule;
  uint64_t matched;
  uint64_t hits;
};

// What the tool and kqvyrbd.testing do to a directory's faults. Each returns false with
// the reason in `error`; nothing is changed then.
class tFaultControl {
 public:
  bool open(const std::string& directory, std::string& error);
  // Adds `rule` under a fresh id (set in `rule`), with its counts at 0.
  bool add(tFaultRule& rule, std::string& error);
  // False with "no rule N" when there is none.
  bool remove(uint64_t id, std::string& error);
  bool clear(std::string& error);
  bool list(std::vector<tListedRule>& rules, std::string& error);
  // The board with `rin` leaves the bus for `forMs` ms (0: until plugged in), or comes back.
  bool unplug(uint32_t rin, uint64_t forMs, std::string& error);
  bool plug(uint32_t rin, std::string& error);
  // The boards of the directory as new: every process with them makes them so on its
  // next request. Plugs every board in and clears the rules too.
  bool reset(std::string& error);
  // 0 when present, else when it comes back (kUnpluggedForGood: when plugged in).
  uint64_t unpluggedUntil(uint32_t rin) const { return shared_.unpluggedUntil(rin); }
  const tStateFolder& directory() const { return directory_; }

 private:
  template <typename tChange>
  bool changeRules(tChange&& change, std::string& error);

  tStateFolder directory_;
  tFaultShared shared_;
};

}  // namespace kqvexilbdu::emu
