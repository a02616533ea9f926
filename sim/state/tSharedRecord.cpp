#include "sim/state/tSharedRecord.h"

#include <cstddef>
#include <cstring>

#include "base/checksum/crc32.h"
#include "base/text/shownText.h"
#include "win32/emulated/devices/platformLock.h"

#if defined(_WIN32)
#include "win32/win32.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kqvexilbdu::emu {
namespace {

constexpr char kMagic[8] = {'K', 'Q', 'V', 'S', 'H', 'A', 'R', 'E'};
constexpr uint32_t kFormat = 2;
constexpr size_t kClockLines = 16;

struct tSlot {
  uint8_t payload[tSharedRecord::kLargestPayload];
  uint32_t crc;  // CRC-32 of the payload's bytes
  uint8_t reserved[60];
};
static_assert(sizeof(tSlot) == 576);

}  // namespace

// The record's page, little-endian. The lock and the counters sit in cache lines of their
// own: the clock moves with every request, the lock with every request that takes it.
struct tSharedRecord::tLayout {
  char magic[8];  // "KQVSHARE"
  uint32_t format;
  uint32_t payloadSize;
  uint32_t payloadLayout;
  // The boot of the system whose processes use the lock (POSIX): a lock of an earlier boot
  // may name a holder that went with it (a reboot or a power cut while it was held), and is
  // made anew before use. Zero in a record of an earlier version.
  char bootId[kBootIdSize];
  uint32_t lockKind;  // eLockKind; 0 in a record of an earlier version
  uint8_t reserved0[4];
  alignas(64) unsigned char lock[tCrossProcessLock::kPlaceSize];
  alignas(64) uint64_t clock;     // the requests that reached the board, with clockLines
  alignas(64) uint64_t sequence;  // atomic: moves after each commit
  uint32_t slotInUse;             // atomic: 0 or 1
  uint8_t reserved1[52];
  tSlot slots[2];
  // The requests counted since `clock`, one line for each of a few threads and processes
  // (a thread of a process counts in the line its thread and process numbers pick), so that
  // threads and processes side by side do not take turns at one cache line.
  alignas(64) uint8_t reserved2[640];
  struct alignas(64) tClockLine {
    uint64_t count;  // atomic
    uint8_t reserved[56];
  } clockLines[kClockLines];
};
struct tLayoutChecks {
  using tLayout = tSharedRecord::tLayout;
  static_assert(offsetof(tLayout, bootId) == tSharedRecord::kBootIdOffset);
  static_assert(offsetof(tLayout, lockKind) == tSharedRecord::kLockKindOffset);
  static_assert(offsetof(tLayout, lock) == 64);
  static_assert(offsetof(tLayout, clock) == 128);
  static_assert(offsetof(tLayout, sequence) == 192);
  static_assert(offsetof(tLayout, slots) == 256);
  static_assert(offsetof(tLayout, clockLines) == 2048);
  static_assert(sizeof(tLayout) <= tSharedRecord::kFileSize);
};

namespace {

// The kind of lock of the processes that make the record: a POSIX process and a Windows
// one (under a compatibility layer) on one directory would not exclude each other.
enum class eLockKind : uint32_t { kUnknown = 0, kPosixMutex = 1, kWindowsNamedMutex = 2 };
#if defined(_WIN32)
constexpr eLockKind kOwnLockKind = eLockKind::kWindowsNamedMutex;
#else
constexpr eLockKind kOwnLockKind = eLockKind::kPosixMutex;
#endif

const char* nameOf(eLockKind kind) {
  return kind == eLockKind::kPosixMutex ? "a POSIX process-shared mutex" : "a Windows named mutex";
}

template <typename tValue>
std::atomic_ref<tValue> shared(tValue& value) {
  return std::atomic_ref<tValue>(value);
}

// The copy of a slot is done before the sequence is read again (the fence of a sequence
// lock). The thread sanitizer knows no fences; it checks a build where the loads of the
// copy and the sequence are ordered by the compiler alone.
inline void copiedBeforeLookingAgain() {
#if defined(__SANITIZE_THREAD__)
  std::atomic_signal_fence(std::memory_order_seq_cst);
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

uint32_t crcOf(const tSlot& slot, size_t size) {
  return crc32(0, std::span<const uint8_t>(slot.payload, size));
}

}  // namespace

tSharedRecord::tLayout& tSharedRecord::layout() const noexcept {
  return *reinterpret_cast<tLayout*>(base_);
}

void tSharedRecord::fill(uint8_t* base, std::span<const uint8_t> payload, uint32_t layoutTag,
                         uint64_t clock, bool shared) {
  std::memset(base, 0, kFileSize);
  auto& record = *reinterpret_cast<tLayout*>(base);
  std::memcpy(record.magic, kMagic, sizeof kMagic);
  record.format = kFormat;
  record.payloadSize = static_cast<uint32_t>(payload.size());
  record.payloadLayout = layoutTag;
  std::memcpy(record.bootId, currentBootId().data(), kBootIdSize);
  record.lockKind = static_cast<uint32_t>(kOwnLockKind);
  tCrossProcessLock::initialize(record.lock, shared);
  record.clock = clock;
  std::memcpy(record.slots[0].payload, payload.data(), payload.size());
  record.slots[0].crc = crcOf(record.slots[0], payload.size());
}

void tSharedRecord::makePrivate(std::span<const uint8_t> payload, uint64_t clock) {
  mapping_ = tMemoryMapping();
  own_ = std::make_unique<tPage>();
  base_ = own_->bytes;
  fill(base_, payload, 0, clock, false);
  writable_ = true;
  localTicks_.store(0);
  lock_.attachPrivate();
}

bool tSharedRecord::create(const tStateFolder& folder, const std::string& name,
                           std::span<const uint8_t> payload, uint32_t layoutTag, uint64_t clock,
                           std::string& error) {
  tMemoryMapping file;
  if (!tMemoryMapping::createFile(folder, name, kFileSize, file, error) ||
      !file.prepare(0, kFileSize, error)) {
    return false;
  }
  fill(file.bytes(), payload, layoutTag, clock, true);
  return true;
}

bool tSharedRecord::open(const tStateFolder& folder, const std::string& name, size_t payloadSize,
                         uint32_t layoutTag, std::string& error) {
  tMemoryMapping file;
  if (!tMemoryMapping::openFile(folder, name, file, error)) return false;
  tMemoryMapping former = std::move(mapping_);
  uint8_t* formerBase = base_;
  mapping_ = std::move(file);
  base_ = mapping_.bytes();
  if (!adopt(payloadSize, layoutTag, error)) {
    error = shownPath(folder.pathOf(name)) + ": " + error;
    mapping_ = std::move(former);
    base_ = formerBase;
    return false;
  }
  writable_ = mapping_.writable();
  own_.reset();
#if defined(_WIN32)
  salt_ = static_cast<size_t>(GetCurrentProcessId());
#else
  salt_ = static_cast<size_t>(::getpid());
#endif
  localTicks_.store(0);
  if (!writable_) {
    lock_.attachPrivate();  // a reader never takes the owner's lock
    return true;
  }
  if (isFromAnotherBoot()) renewLock();
  return lock_.attachShared(layout().lock, mapping_.nativeFile(), shownPath(folder.pathOf(name)),
                            error);
}

bool tSharedRecord::adopt(size_t payloadSize, uint32_t layoutTag, std::string& error) {
  tLayout found{};
  if (mapping_.size() >= sizeof found) std::memcpy(&found, base_, sizeof found);
  if (mapping_.size() != kFileSize || std::memcmp(found.magic, kMagic, sizeof kMagic) != 0) {
    error = "not a shared board record";
  } else if (found.format != kFormat) {
    error = "a shared board record of format " + std::to_string(found.format) + ", not " +
            std::to_string(kFormat);
  } else if (found.payloadSize != payloadSize || found.payloadLayout != layoutTag) {
    error = "a shared board record of another version of this program";
  } else if (found.lockKind != 0 && found.lockKind != static_cast<uint32_t>(kOwnLockKind)) {
    error = std::string("a shared board record locked with ") +
            nameOf(static_cast<eLockKind>(found.lockKind)) + ", which this program (locking with " +
            nameOf(kOwnLockKind) +
            ") cannot take; use the directory from programs of one system at a time";
    return false;
  } else if (found.slotInUse > 1 ||
             crcOf(found.slots[found.slotInUse], payloadSize) != found.slots[found.slotInUse].crc) {
    error = "a damaged shared board record (its checksum fails)";
  } else {
    return true;
  }
  error += "; remove it and the board's state is taken from board.txt again";
  return false;
}

const std::array<char, tSharedRecord::kBootIdSize>& tSharedRecord::currentBootId() {
  static const std::array<char, kBootIdSize> id = [] {
    std::array<char, kBootIdSize> read{};
#if !defined(_WIN32)
    // Text of 36 characters; a system without it has every boot look alike (as before).
    const int file = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file >= 0) {
      if (::read(file, read.data(), read.size()) != static_cast<ssize_t>(read.size())) read = {};
      ::close(file);
    }
#endif
    return read;
  }();
  return id;
}

namespace {

bool isOtherBoot(const char (&found)[tSharedRecord::kBootIdSize]) {
#if defined(_WIN32)
  (void)found;
  return false;  // a named mutex ends with the system
#else
  static constexpr char kNone[tSharedRecord::kBootIdSize] = {};
  // A record of an earlier version carries no boot: its lock is kept.
  return std::memcmp(found, kNone, sizeof kNone) != 0 &&
         std::memcmp(found, tSharedRecord::currentBootId().data(), sizeof kNone) != 0;
#endif
}

}  // namespace

bool tSharedRecord::isFromAnotherBoot() const noexcept {
  char found[kBootIdSize];
  for (size_t index = 0; index < kBootIdSize; ++index) {
    found[index] = shared(layout().bootId[index]).load(std::memory_order_acquire);
  }
  return isOtherBoot(found);
}

bool tSharedRecord::isFileFromAnotherBoot(const tStateFolder& folder, const std::string& name) {
  std::string ignored;
  const tStateFile file = folder.openFile(name, eAccess::kRead, ignored);
  char found[kBootIdSize] = {};
  uint32_t code = 0;
  return file.isOpen() &&
         readAt(file.native(), kBootIdOffset, found, sizeof found, code) ==
             static_cast<int64_t>(sizeof found) &&
         isOtherBoot(found);
}

void tSharedRecord::renewLock() noexcept {
  tLayout& record = layout();
  tCrossProcessLock::initialize(record.lock, true);
  for (size_t index = 0; index < kBootIdSize; ++index) {
    shared(record.bootId[index]).store(currentBootId()[index], std::memory_order_release);
  }
}

uint64_t tSharedRecord::sequence() const noexcept {
  return shared(layout().sequence).load(std::memory_order_acquire);
}

bool tSharedRecord::read(std::span<uint8_t> payload, uint64_t& sequence) const {
  tLayout& record = layout();
  // A writer of another process may commit meanwhile: a copy counts when the sequence
  // stood still around it and its checksum holds.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint64_t before = shared(record.sequence).load(std::memory_order_acquire);
    const uint32_t slot = shared(record.slotInUse).load(std::memory_order_acquire) & 1;
    std::memcpy(payload.data(), record.slots[slot].payload, payload.size());
    const uint32_t crc = shared(record.slots[slot].crc).load(std::memory_order_relaxed);
    copiedBeforeLookingAgain();
    if (shared(record.sequence).load(std::memory_order_relaxed) == before &&
        crc32(0, payload) == crc) {
      sequence = before;
      return true;
    }
  }
  return false;
}

void tSharedRecord::commit(std::span<const uint8_t> payload) noexcept {
  if (!writable_) return;
  tLayout& record = layout();
  const uint32_t next = (shared(record.slotInUse).load(std::memory_order_relaxed) & 1) ^ 1;
  tSlot& slot = record.slots[next];
  std::memcpy(slot.payload, payload.data(), payload.size());
  shared(slot.crc).store(crcOf(slot, payload.size()), std::memory_order_relaxed);
  shared(record.slotInUse).store(next, std::memory_order_release);
  shared(record.sequence).fetch_add(1, std::memory_order_acq_rel);
}

void tSharedRecord::tick() noexcept {
  if (writable_) {
    shared(layout().clockLines[(threadShard() + salt_) % kClockLines].count)
        .fetch_add(1, std::memory_order_relaxed);
  } else {
    localTicks_.fetch_add(1, std::memory_order_relaxed);
  }
}

uint64_t tSharedRecord::clock() const noexcept {
  uint64_t total = layout().clock + localTicks_.load(std::memory_order_relaxed);
  for (auto& line : layout().clockLines) {
    total += shared(line.count).load(std::memory_order_relaxed);
  }
  return total;
}

}  // namespace kqvexilbdu::emu
