/*
 * Reads and changes the scripted faults of a state directory, which live in two places: the rules
 * in a text file, the counters and unplugged boards in shared memory. Every rule change takes one
 * path through changeRules(): lock out other writers, read the whole file, edit the list in
 * memory, write it back and announce it. Plugging and unplugging skip the file and touch the
 * shared part alone. tFaultControl::open() has to succeed before the other operations are used.
 */
#include "sim/faults/faultFile.h"

#include <algorithm>

#include "base/text/shownText.h"

namespace kqvexilbdu::emu {
namespace {

constexpr const char* kHeader =
    "# Scripted faults of these simulated boards: one rule a line (see the state directory's\n"
    "# documentation). Written by `kqvyrbd sim fault`; hand edits are followed too.\n";

// A missing file gives empty text and success, so a directory without faults needs no file.
bool readWholeFile(const tStateFolder& directory, std::string& text, std::string& error) {
  text.clear();
  const eEntry entry = directory.entryOf(kFaultFileName);
  if (entry == eEntry::kMissing) return true;
  if (entry != eEntry::kFile) {
    error = shownText(directory.pathOf(kFaultFileName)) + ": not a file";
    return false;
  }
  tStateFile file = directory.openFile(kFaultFileName, eAccess::kRead, error);
  if (!file.isOpen()) return false;
  // One byte more than the limit is asked for, so that an oversized file shows itself: 65536 bytes
  // pass, while a longer file fills all 65537 and is refused.
  text.resize(kLargestFaultFile + 1);
  uint64_t filled = 0;
  while (filled < text.size()) {
    uint32_t code = 0;
    const int64_t got =
        readAt(file.native(), filled, text.data() + filled, text.size() - filled, code);
    if (got < 0) {
      error = directory.failure("read", kFaultFileName, code);
      return false;
    }
    // A read may return less than was asked for, so only 0 ends the file early.
    if (got == 0) break;
    filled += static_cast<uint64_t>(got);
  }
  if (filled > kLargestFaultFile) {
    error = shownText(directory.pathOf(kFaultFileName)) + ": larger than 64 KiB";
    return false;
  }
  text.resize(filled);
  return true;
}

bool writeFaultRules(const tStateFolder& directory, const std::vector<tFaultRule>& rules,
                     std::string& error) {
  std::string text = kHeader;
  for (const tFaultRule& rule : rules) text += formatFaultRule(rule) + "\n";
  const std::string made = std::string(kFaultFileName) + ".new";
  tStateFile file = directory.createFile(made, error);
  if (!file.isOpen()) return false;
  uint32_t code = 0;
  if (!writeWhole(file.native(), 0, text.data(), text.size(), code)) {
    error = directory.failure("write", made, code);
    file.close();
    // The half-written copy is removed and the old rules stay in place; a failure to remove it
    // must not overwrite the write error.
    std::string ignored;
    directory.remove(made, ignored);
    return false;
  }
  // Closed before the rename, because Windows can refuse to rename an open file.
  file.close();
  return directory.rename(made, kFaultFileName, error);
}

}  // namespace

// On failure `rules` may still hold the rules before the bad line, so callers must not use it.
bool readFaultRules(const tStateFolder& directory, std::vector<tFaultRule>& rules,
                    std::string& error) {
  rules.clear();
  std::string text;
  if (!readWholeFile(directory, text, error)) return false;
  size_t lineNumber = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    ++lineNumber;
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Moves on before the line is judged, so that `continue` cannot loop on it; a last line
    // without a newline is taken too.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Lets a file saved with CRLF line ends parse like any other.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    tFaultRule rule;
    // Must be new for each line, as parseFaultRule() shows success by leaving it empty.
    std::string reason;
    // Each rule is counted in slot id % 64 of faults.shared.
    const bool duplicate = parseFaultRule(line, rule, reason) &&
                           std::any_of(rules.begin(), rules.end(), [&](const tFaultRule& other) {
                             // Ids 5 and 69 clash here, since both leave 5 modulo 64.
                             return other.id % kMostRules == rule.id % kMostRules;
                           });
    if (!reason.empty() || duplicate || rules.size() == kMostRules) {
      if (duplicate) {
        reason = "id=" + std::to_string(rule.id) +
                 " is another rule's id or shares its counter (ids must differ modulo 64)";
      }
      if (reason.empty()) reason = "more than 64 rules";
      error = shownText(directory.pathOf(kFaultFileName)) + ":" + std::to_string(lineNumber) +
              ": " + shownText(reason);
      return false;
    }
    rules.push_back(rule);
  }
  return true;
}

bool tFaultControl::open(const std::string& directory, std::string& error) {
  // The shared part opens inside directory_, so the folder has to come first.
  return tStateFolder::open(directory, true, directory_, error) && shared_.open(directory_, error);
}

template <typename tChange>
bool tFaultControl::changeRules(tChange&& change, std::string& error) {
  // The lock covers reading, changing and writing together; otherwise two writers could start from
  // the same list and one would lose its rule.
  if (!shared_.lockWriters()) {
    error =
        "the rules of " + shownText(directory_.path()) + " are being changed by another program";
    return false;
  }
  std::vector<tFaultRule> rules;
  // The steps stop at the first failure, so a `change` that returns false leaves the file
  // unwritten.
  const bool changed = readFaultRules(directory_, rules, error) && change(rules) &&
                       writeFaultRules(directory_, rules, error);
  // Announced only once the new file is in place, so that a process that sees the new count also
  // finds the new rules.
  if (changed) shared_.noteChange();
  shared_.unlockWriters();
  return changed;
}

bool tFaultControl::add(tFaultRule& rule, std::string& error) {
  return changeRules(
      [&](std::vector<tFaultRule>& rules) {
        if (rules.size() == kMostRules) {
          error = "64 rules already: remove one first";
          return false;
        }
        // The size check above guarantees that the ids fit here and that one of the 64 counter
        // slots is free.
        uint64_t inUse[kMostRules];
        for (size_t index = 0; index < rules.size(); ++index) inUse[index] = rules[index].id;
        // The caller's rule gets its id before the file is written, so the id means something only
        // when add() returns true.
        rule.id = shared_.claimRuleId(inUse, rules.size());
        rules.push_back(rule);
        return true;
      },
      error);
}

bool tFaultControl::remove(uint64_t id, std::string& error) {
  return changeRules(
      [&](std::vector<tFaultRule>& rules) {
        const auto found = std::find_if(rules.begin(), rules.end(),
                                        [&](const tFaultRule& rule) { return rule.id == id; });
        if (found == rules.end()) {
          error = "no rule " + std::to_string(id);
          return false;
        }
        rules.erase(found);
        return true;
      },
      error);
}

bool tFaultControl::clear(std::string& error) {
  // The old file is still read first, so a line that does not parse makes this fail and leaves the
  // file as it is.
  return changeRules([](std::vector<tFaultRule>& rules) { return rules.clear(), true; }, error);
}

// Takes no writer lock: the file is replaced by a rename, so a reader gets the old rules or the
// new ones whole.
bool tFaultControl::list(std::vector<tListedRule>& listed, std::string& error) {
  listed.clear();
  std::vector<tFaultRule> rules;
  if (!readFaultRules(directory_, rules, error)) return false;
  for (const tFaultRule& rule : rules) {
    const tFaultRuleCounts* counts = shared_.countsOf(rule.id);
    listed.push_back({rule, counts ? tFaultShared::load(counts->matched) : 0,
                      counts ? tFaultShared::load(counts->hits) : 0});
  }
  return true;
}

bool tFaultControl::unplug(uint32_t rin, uint64_t forMs, std::string& error) {
  // Stored as a point in time, not a duration: 500 ms asked for at clock 10000 becomes 10500.
  const uint64_t until = forMs == 0 ? kUnpluggedForGood : systemMilliseconds() + forMs;
  if (!shared_.setUnpluggedUntil(rin, until)) {
    error = "64 boards unplugged already";
    return false;
  }
  shared_.noteChange();
  return true;
}

bool tFaultControl::plug(uint32_t rin, std::string&) {
  shared_.setUnpluggedUntil(rin, 0);
  shared_.noteChange();
  return true;
}

bool tFaultControl::reset(std::string& error) {
  // The rules go first because this step can fail; the boards are then still unplugged as before.
  if (!clear(error)) return false;
  shared_.plugAll();
  shared_.noteReset();
  // The change is announced last, when the plugs and the reset are already there to be found.
  shared_.noteChange();
  return true;
}

}  // namespace kqvexilbdu::emu
