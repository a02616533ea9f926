// A process's view of the scripted faults of one state directory: the rules of its rule
// file, followed from the next request after any change, and the shared counts and
// unplugs of faults.shared. A request asks decide(); when nothing changed and no rule is
// there, that costs two loads of shared words and a look at the clock.
//
// A change is seen at once when the writer bumped the change count (the tool and
// kqvyrbd.testing do), and within kHandEditCheck when the file was edited by hand (its
// size, time and file id are looked at that often). A rule file that cannot be read keeps
// the former rules and is reported once on stderr, with the line and the reason.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/tStateFolder.h"
#include "sim/faults/faultRule.h"
#include "sim/faults/tFaultShared.h"
#include "sim/hardware/tBoardState.h"

namespace kqvexilbdu::emu {

struct tFaultDecision {
  eFaultOutcome outcome = eFaultOutcome::kNone;
  int64_t value = 0;
  explicit operator bool() const { return outcome != eFaultOutcome::kNone; }
};

class tFaultBook {
 public:
  static constexpr std::chrono::milliseconds kHandEditCheck{20};

  // `directory` outlives the book. False with the reason when faults.shared cannot be had.
  bool open(const tStateFolder& directory, std::string& error);

  // The outcome that this request of `board` meets at `step` (request: a slot, or
  // kAnyRequest at enumeration and open), counted as a hit of the rule that gives it;
  // the first rule in the file that fires wins. Every rule that matches counts the request.
  tFaultDecision decide(eFaultStep step, const tBoardIdentity& board, int request);
  // Whether the directory has rules now (changes followed first).
  bool hasRules();
  // Whether a request may meet anything at all (a rule, or a board away), changes followed
  // first: false is the common case, and then a request need ask nothing else.
  bool anythingScripted();
  // decide() and isUnplugged() without following changes first, after anythingScripted().
  tFaultDecision decideFollowed(eFaultStep step, const tBoardIdentity& board, int request);
  bool isUnpluggedFollowed(uint32_t rin) const;
  uint64_t changeCount() const { return shared_.changeCount(); }
  uint64_t unpluggedUntil(uint32_t rin) const { return shared_.unpluggedUntil(rin); }
  // Whether the board with `rin` is unplugged now (a timed unplug that has run out ends).
  bool isUnplugged(uint32_t rin);
  void unplug(uint32_t rin, uint64_t forMs);
  // True once for a reset asked for since the boards were last made new.
  bool takeReset() { return shared_.takeReset(); }

 private:
  void followChanges();
  void reload();
  uint64_t fileSignature() const;

  const tStateFolder* directory_ = nullptr;
  tFaultShared shared_;
  std::mutex mutex_;
  std::vector<tFaultRule> rules_;  // under mutex_
  std::atomic<bool> anyRule_{false};
  std::atomic<bool> anyUnplugged_{true};  // until the first look
  std::atomic<uint64_t> seenChange_{~uint64_t{0}};
  std::atomic<int64_t> nextFileCheck_{0};  // steady clock, ns
  std::atomic<uint64_t> signature_{0};
  std::string reported_;  // the last problem reported, under mutex_
};

}  // namespace kqvexilbdu::emu
