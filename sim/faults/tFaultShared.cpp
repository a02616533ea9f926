/*
 * Holds the fault counts, unplug records and writer lock in one mapped file that several processes
 * change at once. open() maps the file after checking its size and header, or builds one aside and
 * links it into place, so that a half-filled file is not seen under the shared name. The other
 * methods work through layout_ and need open() to have succeeded. Single words change atomically
 * but groups of them do not, so the order of the stores matters: a rule's slot is published by
 * writing its id last. Rules find their slot by id modulo kMostRules, boards by a scan of the
 * records.
 */
#include "sim/faults/tFaultShared.h"

#include <chrono>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kqvexilbdu::emu {
namespace {

constexpr char kMagic[8] = {'K', 'Q', 'V', 'F', 'A', 'U', 'L', 'T'};
constexpr uint32_t kFormat = 1;
constexpr uint64_t kStaleWriterMs = 2000;

// Puts the made file `from` at `to` unless something is there already (then false with
// errno EEXIST / ERROR_ALREADY_EXISTS); `from` is gone either way on success.
bool linkIntoPlace(const tStateFolder& directory, const std::string& from, const std::string& to,
                   bool& taken) {
  taken = false;
#if defined(_WIN32)
  // Without the replace flag the move fails when the target exists, which is what makes this
  // exclusive.
  if (MoveFileExW(wideText(directory.pathOf(from)).c_str(), wideText(directory.pathOf(to)).c_str(),
                  0)) {
    return true;
  }
  taken = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS;
  return false;
#else
  // A hard link fails with EEXIST where a rename would replace the file that other processes have
  // already mapped.
  const bool linked =
      ::linkat(directory.native(), from.c_str(), directory.native(), to.c_str(), 0) == 0;
  // errno is read here because the unlink that follows may overwrite it.
  taken = !linked && errno == EEXIST;
  ::unlinkat(directory.native(), from.c_str(), 0);
  return linked;
#endif
}

std::string processTag() {
#if defined(_WIN32)
  return std::to_string(GetCurrentProcessId());
#else
  return std::to_string(::getpid());
#endif
}

}  // namespace

uint64_t systemMilliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

bool tFaultShared::open(const tStateFolder& directory, std::string& error) {
  // Cleared first, so that isOpen() says false after a failed open, even on an object that was
  // open before.
  layout_ = nullptr;
  // Two rounds are enough for the usual course: the first makes the file or loses the race for it,
  // the second finds it and maps it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (directory.entryOf(kFaultSharedName) != eEntry::kMissing) {
      if (!tMemoryMapping::openFile(directory, kFaultSharedName, mapping_, error)) return false;
      const auto* layout = reinterpret_cast<tFaultSharedLayout*>(mapping_.bytes());
      // The size is compared first, so the header is not read from a mapping too short to hold it.
      // Write access is required because counts are changed in place.
      if (mapping_.size() != sizeof(tFaultSharedLayout) || !mapping_.writable() ||
          std::memcmp(layout->magic, kMagic, sizeof kMagic) != 0 || layout->format != kFormat) {
        error = directory.pathOf(kFaultSharedName) +
                ": not a fault record of this format (remove it to start afresh)";
        mapping_ = tMemoryMapping{};
        return false;
      }
      layout_ = reinterpret_cast<tFaultSharedLayout*>(mapping_.bytes());
      return true;
    }
    // Made whole under a name of this process, then linked into place: whoever comes
    // second maps the first one's file.
    const std::string made = std::string(kFaultSharedName) + "." + processTag() + ".new";
    tMemoryMapping fresh;
    if (!tMemoryMapping::createFile(directory, made, sizeof(tFaultSharedLayout), fresh, error)) {
      return false;
    }
    auto* layout = reinterpret_cast<tFaultSharedLayout*>(fresh.bytes());
    std::memcpy(layout->magic, kMagic, sizeof kMagic);
    layout->format = kFormat;
    layout->size = sizeof(tFaultSharedLayout);
    // Ids start at 1, as 0 marks a free slot.
    layout->nextRuleId = 1;
    fresh = tMemoryMapping{};
    bool taken = false;
    // Losing the race is no error: with `taken` set, the loop goes round and maps the winner's
    // file.
    if (!linkIntoPlace(directory, made, kFaultSharedName, taken) && !taken) {
      std::string ignored;
      directory.remove(made, ignored);
      error = directory.failure("make", kFaultSharedName, lastSystemError());
      return false;
    }
  }
  error = directory.pathOf(kFaultSharedName) + ": could not be made";
  return false;
}

tFaultRuleCounts* tFaultShared::countsOf(uint64_t id) const {
  // Ids 1 and 65 both land in slot 1, so the stored id has to be compared before the counts are
  // used.
  tFaultRuleCounts& counts = layout_->rules[id % kMostRules];
  return load(counts.id) == id ? &counts : nullptr;
}

void tFaultShared::adoptRuleId(uint64_t id) {
  tFaultRuleCounts& counts = layout_->rules[id % kMostRules];
  uint64_t former = load(counts.id);
  // A rule that already has its slot keeps its counts, so reloading the file does not start its
  // `after` and `times` again.
  if (former == id) return;
  // The id goes to 0 before the counts are cleared, so that countsOf() finds neither the former
  // rule nor the new one in between.
  if (!std::atomic_ref(counts.id).compare_exchange_strong(former, 0)) return;  // another won
  std::atomic_ref(counts.matched).store(0, std::memory_order_release);
  std::atomic_ref(counts.hits).store(0, std::memory_order_release);
  std::atomic_ref(counts.id).store(id, std::memory_order_release);
}

uint64_t tFaultShared::claimRuleId(const uint64_t* inUse, size_t count) {
  // Successive ids walk through successive slots, so 256 tries pass over the 64 slots about four
  // times, even with other processes drawing ids too.
  for (unsigned tries = 0; tries < 4 * kMostRules; ++tries) {
    const uint64_t id = add(layout_->nextRuleId, 1);
    if (id == 0) continue;
    bool slotTaken = false;
    for (size_t index = 0; index < count; ++index) {
      // With id 3 in use, a drawn 67 is given up, since 67 modulo 64 is 3 and claiming it would
      // wipe that rule's counts.
      slotTaken = slotTaken || inUse[index] % kMostRules == id % kMostRules;
    }
    if (slotTaken) continue;
    tFaultRuleCounts& counts = layout_->rules[id % kMostRules];
    // The id goes last: a process that finds it finds zeroed counts.
    std::atomic_ref(counts.id).store(0, std::memory_order_release);
    std::atomic_ref(counts.matched).store(0, std::memory_order_release);
    std::atomic_ref(counts.hits).store(0, std::memory_order_release);
    std::atomic_ref(counts.id).store(id, std::memory_order_release);
    return id;
  }
  return 0;
}

uint64_t tFaultShared::unpluggedUntil(uint32_t rin) const {
  for (const tFaultBoardRecord& record : layout_->boards) {
    if (load(record.rinPlusOne) == uint64_t{rin} + 1) return load(record.unpluggedUntil);
  }
  return 0;
}

bool tFaultShared::setUnpluggedUntil(uint32_t rin, uint64_t until) {
  const uint64_t wanted = uint64_t{rin} + 1;
  for (tFaultBoardRecord& record : layout_->boards) {
    uint64_t owner = load(record.rinPlusOne);
    if (owner == 0 && until != 0) {
      // Whether the exchange succeeds or not, the owner is read again: another process may have
      // claimed this record for the same board, and then it is shared. If it went to a different
      // board, the scan moves on.
      std::atomic_ref(record.rinPlusOne).compare_exchange_strong(owner, wanted);
      owner = load(record.rinPlusOne);
    }
    if (owner != wanted) continue;
    std::atomic_ref(record.unpluggedUntil).store(until, std::memory_order_release);
    return true;
  }
  return until == 0;  // a board without a record is present
}

bool tFaultShared::anyUnplugged() const {
  for (const tFaultBoardRecord& record : layout_->boards) {
    if (load(record.unpluggedUntil) != 0) return true;
  }
  return false;
}

void tFaultShared::plugAll() {
  for (tFaultBoardRecord& record : layout_->boards) {
    // The record stays assigned to its board, and the change count is left alone. A process that
    // still believes some board is away merely scans the records and finds 0.
    std::atomic_ref(record.unpluggedUntil).store(0, std::memory_order_release);
  }
}

bool tFaultShared::lockWriters() {
  // The wait is measured on the steady clock, which adjustments of the system time do not move;
  // the lock word needs the system clock, as other processes compare it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::atomic_ref lock(layout_->writerLock);
  while (std::chrono::steady_clock::now() < deadline) {
    uint64_t held = lock.load();
    const uint64_t now = systemMilliseconds();
    // A lock taken at 10000 may be taken over from 12001 on, so work done under it has to stay
    // within two seconds. The exchange expects the value just read, so only one of several waiters
    // gets it.
    if ((held == 0 || now > held + kStaleWriterMs) && lock.compare_exchange_strong(held, now)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void tFaultShared::unlockWriters() { std::atomic_ref(layout_->writerLock).store(0); }

}  // namespace kqvexilbdu::emu
