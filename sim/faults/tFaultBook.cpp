/*
 * Answers, for each request, which scripted outcome it meets and whether its board is away, by
 * joining rules cached from the rule file with the counts and unplug records in shared memory. The
 * entry points whose names lack "Followed" go through followChanges() first, which reloads the
 * cached rules when the shared change count or the file's signature has moved. The "Followed" ones
 * rely on what an earlier call cached. The two flags are atomics, so a request with nothing
 * scripted takes no lock, while the rule list is read and replaced under the mutex. open() has to
 * succeed before requests are asked about.
 */
#include "sim/faults/tFaultBook.h"

#include <cstdio>
#include <ctime>

#include "base/text/shownText.h"
#include "sim/faults/faultFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace kqvexilbdu::emu {
namespace {

// A clock for the 20 ms look at the rule file: the coarse one where there is one, a few
// nanoseconds a read (its ticks of a few ms are fine for that).
int64_t steadyNanoseconds() {
#if defined(CLOCK_MONOTONIC_COARSE)
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

bool picksBoard(const tFaultRule& rule, const tBoardIdentity& board) {
  return rule.rin ? *rule.rin == board.rin : rule.serialNumber == board.serialNumber;
}

}  // namespace

bool tFaultBook::open(const tStateFolder& directory, std::string& error) {
  directory_ = &directory;
  return shared_.open(directory, error);
}

// The file's size, modification time and identity in one number: a hand edit changes it.
uint64_t tFaultBook::fileSignature() const {
  // Stays 0 when the file cannot be looked at, which is also the starting value of signature_, so
  // deleting a file that was there shows up as a change.
  uint64_t mixed = 0;
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(wideText(directory_->pathOf(kFaultFileName)).c_str(),
                           GetFileExInfoStandard, &data)) {
    mixed =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime) ^
        (uint64_t{data.nFileSizeLow} * 0x9E3779B97F4A7C15ull);
  }
#else
  struct stat status {};
  if (::fstatat(directory_->native(), kFaultFileName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    // Inode and change time are mixed in so that a file swapped for another of equal size and
    // modification time still gives a new number.
    mixed = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000007ull ^
            static_cast<uint64_t>(status.st_mtim.tv_nsec) ^
            static_cast<uint64_t>(status.st_size) * 0x9E3779B97F4A7C15ull ^
            static_cast<uint64_t>(status.st_ino) << 40 ^
            static_cast<uint64_t>(status.st_ctim.tv_nsec) << 20;
  }
#endif
  return mixed;
}

void tFaultBook::followChanges() {
  // Read before the rules are: a writer that bumps the count during the reload leaves seenChange_
  // behind it, and the next request loads again.
  const uint64_t change = shared_.changeCount();
  // seenChange_ starts with all bits set, so the first call finds a difference and loads the
  // rules.
  bool changed = change != seenChange_.load(std::memory_order_acquire);
  const int64_t now = steadyNanoseconds();
  if (now >= nextFileCheck_.load(std::memory_order_relaxed)) {
    // Moved on before the file is looked at, so that other threads arriving meanwhile skip the
    // look.
    nextFileCheck_.store(now + std::chrono::nanoseconds(kHandEditCheck).count(),
                         std::memory_order_relaxed);
    const uint64_t signature = fileSignature();
    changed = changed || signature != signature_.load(std::memory_order_relaxed);
    signature_.store(signature, std::memory_order_relaxed);
  }
  if (!changed) return;
  seenChange_.store(change, std::memory_order_release);
  // Every unplug and plug bumps the change count: boards are looked up only while some are away.
  anyUnplugged_.store(shared_.anyUnplugged(), std::memory_order_release);
  reload();
}

bool tFaultBook::hasRules() {
  followChanges();
  return anyRule_.load(std::memory_order_acquire);
}

bool tFaultBook::anythingScripted() {
  followChanges();
  return anyRule_.load(std::memory_order_acquire) || anyUnplugged_.load(std::memory_order_acquire);
}

void tFaultBook::reload() {
  std::vector<tFaultRule> rules;
  std::string error;
  // The file is read before the mutex is taken, so requests being decided do not wait for the
  // disk.
  const bool read = readFaultRules(*directory_, rules, error);
  std::lock_guard guard(mutex_);
  if (!read) {
    if (error != reported_) {
      std::fprintf(stderr, "kqVyrBDu: %s; %s until the line is mended\n", error.c_str(),
                   rules_.empty() ? "no fault rule applies" : "the former fault rules stay");
    }
    reported_ = error;
    return;
  }
  reported_.clear();
  // Each rule gets its count slot before the list is swapped in, since decideFollowed() skips a
  // rule whose slot counts another id.
  for (const tFaultRule& rule : rules) shared_.adoptRuleId(rule.id);
  rules_ = std::move(rules);
  anyRule_.store(!rules_.empty(), std::memory_order_release);
}

tFaultDecision tFaultBook::decide(eFaultStep step, const tBoardIdentity& board, int request) {
  followChanges();
  return decideFollowed(step, board, request);
}

tFaultDecision tFaultBook::decideFollowed(eFaultStep step, const tBoardIdentity& board,
                                          int request) {
  if (!anyRule_.load(std::memory_order_acquire)) return {};
  std::lock_guard guard(mutex_);
  tFaultDecision decision;
  for (const tFaultRule& rule : rules_) {
    // A Win32 error belongs to the step its rule names; the other outcomes are met at kControl
    // alone. A delay rule is therefore passed over at kOpen, without counting that request.
    const bool stepMatches = rule.outcome == eFaultOutcome::kWin32Error
                                 ? rule.step == step
                                 : step == eFaultStep::kControl;
    if (!stepMatches || !picksBoard(rule, board)) continue;
    if (rule.request != kAnyRequest && rule.request != request) continue;
    tFaultRuleCounts* counts = shared_.countsOf(rule.id);
    if (counts == nullptr) continue;  // its slot taken over by a newer rule meanwhile
    // add() returns the count before the increment, so the first matching request has index 0 and
    // no two processes share an index.
    const uint64_t index = tFaultShared::add(counts->matched, 1);
    // Tested after counting: once a rule has decided, later matching rules still count the request
    // but take no hit.
    if (decision || !ruleFires(rule, index)) continue;
    if (rule.probability != kAlways && rule.times != 0) {
      // Drawn requests count towards `times` as hits: the last one is taken by one process.
      uint64_t hits = tFaultShared::load(counts->hits);
      // With times=2 and hits at 1, two processes may both try 1 to 2. One succeeds; the other's
      // failed exchange reloads hits as 2, and it goes on to the next rule.
      do {
        if (hits >= rule.times) break;
      } while (!std::atomic_ref(counts->hits).compare_exchange_weak(hits, hits + 1));
      if (hits >= rule.times) continue;
    } else {
      tFaultShared::add(counts->hits, 1);
    }
    decision = {rule.outcome, rule.value};
  }
  return decision;
}

bool tFaultBook::isUnplugged(uint32_t rin) {
  followChanges();
  return isUnpluggedFollowed(rin);
}

bool tFaultBook::isUnpluggedFollowed(uint32_t rin) const {
  if (!anyUnplugged_.load(std::memory_order_acquire)) return false;
  const uint64_t until = shared_.unpluggedUntil(rin);
  if (until == 0) return false;
  // A timed unplug ends by this comparison alone, without a write: with until at 5000, the board
  // is away at 4999 and back at 5000.
  if (until == kUnpluggedForGood || systemMilliseconds() < until) return true;
  return false;
}

void tFaultBook::unplug(uint32_t rin, uint64_t forMs) {
  shared_.setUnpluggedUntil(rin, forMs == 0 ? kUnpluggedForGood : systemMilliseconds() + forMs);
  // Bumped after the record is written, so that a process whose cached anyUnplugged_ is false
  // looks at the records again and finds it.
  shared_.noteChange();
}

}  // namespace kqvexilbdu::emu
