// The small file that every process on a state directory maps shared for its scripted
// faults, `faults.shared`: the rule file's change count (bumped by each writer, so that a
// change reaches every process on its next request), each rule's counts of matching
// requests and hits, the boards unplugged and until when, and the count of resets. Every
// field is a 64-bit word changed atomically in place, so that processes count together
// without a lock. Made aside and linked into place exclusively, never through a link; a
// file of that name that is not one is refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/files/tMemoryMapping.h"
#include "base/files/tStateFolder.h"
#include "sim/faults/faultRule.h"

namespace kqvexilbdu::emu {

inline constexpr const char* kFaultSharedName = "faults.shared";
// An unplug with no end: until the board is plugged in.
inline constexpr uint64_t kUnpluggedForGood = UINT64_MAX;

struct tFaultRuleCounts {
  uint64_t id;       // the rule counted here; 0 for a free slot
  uint64_t matched;  // requests that matched the rule's board and request
  uint64_t hits;     // of those, the ones that met its outcome
  uint64_t reserved;
};
static_assert(sizeof(tFaultRuleCounts) == 32);

struct tFaultBoardRecord {
  uint64_t rinPlusOne;      // the board's RIN + 1; 0 for a free record
  uint64_t unpluggedUntil;  // 0 present; ms of the system clock; kUnpluggedForGood
};
static_assert(sizeof(tFaultBoardRecord) == 16);

struct tFaultSharedLayout {
  char magic[8];  // "KQVFAULT"
  uint32_t format;
  uint32_t size;
  uint64_t changeCount;
  uint64_t resetCount;
  uint64_t nextRuleId;
  uint64_t writerLock;    // ms of the system clock when a writer took it; 0 free
  uint64_t appliedReset;  // the resetCount that the boards were last made new for
  uint64_t reserved;
  tFaultRuleCounts rules[kMostRules];
  tFaultBoardRecord boards[kMostRules];
};
static_assert(sizeof(tFaultSharedLayout) == 64 + 32 * kMostRules + 16 * kMostRules);

// Milliseconds of the system clock, which every process of the machine shares.
uint64_t systemMilliseconds();

class tFaultShared {
 public:
  // Maps the directory's file, making it when missing. False with the reason.
  bool open(const tStateFolder& directory, std::string& error);
  bool isOpen() const noexcept { return layout_ != nullptr; }

  uint64_t changeCount() const { return load(layout_->changeCount); }
  void noteChange() { add(layout_->changeCount, 1); }
  uint64_t resetCount() const { return load(layout_->resetCount); }
  void noteReset() { add(layout_->resetCount, 1); }
  // True for the one caller that takes the reset asked for since the last one taken.
  bool takeReset() {
    const uint64_t asked = resetCount();
    uint64_t applied = load(layout_->appliedReset);
    return applied != asked &&
           std::atomic_ref(layout_->appliedReset).compare_exchange_strong(applied, asked);
  }

  // The counts of rule `id` (its slot is id modulo kMostRules), null when that slot
  // counts another rule.
  tFaultRuleCounts* countsOf(uint64_t id) const;
  // Makes the slot of `id` count it, zeroed, unless it counts it already; for a rule
  // written by hand. The slot's former rule is none of `inUse`.
  void adoptRuleId(uint64_t id);
  // A fresh id whose slot is free of every id in `inUse`, its counts zeroed.
  uint64_t claimRuleId(const uint64_t* inUse, size_t count);
  static uint64_t load(const uint64_t& word) {
    return std::atomic_ref(const_cast<uint64_t&>(word)).load(std::memory_order_acquire);
  }
  static uint64_t add(uint64_t& word, uint64_t amount) {
    return std::atomic_ref(word).fetch_add(amount, std::memory_order_acq_rel);
  }

  // 0 when present; else when it comes back (kUnpluggedForGood: when plugged in).
  uint64_t unpluggedUntil(uint32_t rin) const;
  // False when every record is taken by another board.
  bool setUnpluggedUntil(uint32_t rin, uint64_t until);
  void plugAll();
  // Whether any board record says unplugged (also one whose time has run out).
  bool anyUnplugged() const;

  // Writers of the rule file take this in turn (a writer killed holding it is passed
  // over after two seconds). False when it could not be had in time.
  bool lockWriters();
  void unlockWriters();

 private:
  tMemoryMapping mapping_;
  tFaultSharedLayout* layout_ = nullptr;
};

}  // namespace kqvexilbdu::emu
