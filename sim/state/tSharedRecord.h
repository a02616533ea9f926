// The live small state of one simulated board, where every process that uses the board
// sees it at once: a record of one page, kept in the file board.shared of the board's
// folder and mapped shared by each process, or in the process's own memory for a board
// no other process sees (an in-memory board, or a folder where no record can be made).
//
// The record holds the board's lock (tCrossProcessLock), a counter of the requests that
// reached the board (the clock, counted without the lock), a sequence number that moves
// with every change of the state, and the state itself (a payload of fixed size) in two
// slots with a CRC-32 each. A change is written to the slot not in use, then the record
// switches to it and the sequence moves: a process killed at any point leaves the former
// state or the new one, whole. A process that may only read the file never takes the
// lock (it could hold up the file's owner): it copies the slot in use and keeps the copy
// when the sequence did not move meanwhile and the slot's checksum holds.
//
// A file that is not such a record (foreign, truncated, of another payload), a link, a
// FIFO, a device or a file with other hard links is refused with a message and left as it
// is.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/files/tMemoryMapping.h"
#include "base/files/tStateFolder.h"
#include "sim/state/tCrossProcessLock.h"

namespace kqvexilbdu::emu {

class tSharedRecord {
 public:
  static constexpr size_t kLargestPayload = 512;
  static constexpr uint64_t kFileSize = 4096;
  // Where the record keeps the identity of the boot its lock belongs to, and the kind of
  // its lock (for tests that fake a record of another boot or system).
  static constexpr size_t kBootIdSize = 36;
  static constexpr size_t kBootIdOffset = 20;
  static constexpr size_t kLockKindOffset = 56;
  using eTaken = tCrossProcessLock::eTaken;

  tSharedRecord() = default;
  ~tSharedRecord() = default;
  tSharedRecord(const tSharedRecord&) = delete;
  tSharedRecord& operator=(const tSharedRecord&) = delete;

  // A record of this process alone holding `payload`, its clock at `clock`.
  void makePrivate(std::span<const uint8_t> payload, uint64_t clock);
  // Makes the new file `name` of `folder` a record holding `payload` (the clock at
  // `clock`); false with the reason.
  static bool create(const tStateFolder& folder, const std::string& name,
                     std::span<const uint8_t> payload, uint32_t layout, uint64_t clock,
                     std::string& error);
  // Maps the record `name` of `folder`, kept for a payload of `payloadSize` bytes of
  // layout `layout` (a tag the caller changes with the payload's layout); readable and
  // writable where the file may be written. False with the reason, the record unchanged.
  bool open(const tStateFolder& folder, const std::string& name, size_t payloadSize,
            uint32_t layout, std::string& error);

  // True for a record whose lock was made in another boot of the system (POSIX): its lock
  // may be held by a thread that went with that boot. The caller then holds the state
  // directory's lock while it opens the record, which makes the lock anew.
  bool isFromAnotherBoot() const noexcept;
  // The same for the record file `name` of `folder`, read without mapping it; false where
  // it cannot be read.
  static bool isFileFromAnotherBoot(const tStateFolder& folder, const std::string& name);
  // The identity of this boot of the system (empty where the system has none).
  static const std::array<char, kBootIdSize>& currentBootId();

  bool isShared() const noexcept { return mapping_.isFile(); }
  // False for a file that may only be read: its lock is this process's own, and changes
  // are not kept in it.
  bool writable() const noexcept { return writable_; }

  eTaken lock() noexcept { return lock_.lock(); }
  void markConsistent() noexcept { lock_.markConsistent(); }
  void unlock() noexcept { lock_.unlock(); }

  // Moves with every commit; read without the lock.
  uint64_t sequence() const noexcept;
  // Copies the state in use into `payload` (its size is the record's payload size); the
  // sequence it belongs to in `sequence`. False when no whole state could be read (a
  // damaged record).
  bool read(std::span<uint8_t> payload, uint64_t& sequence) const;
  // With the lock held: `payload` becomes the state in use. Nothing for a read-only file.
  void commit(std::span<const uint8_t> payload) noexcept;

  // The clock: every request counts itself on arrival, without the lock.
  void tick() noexcept;
  uint64_t clock() const noexcept;

 private:
  struct tLayout;
  friend struct tLayoutChecks;
  tLayout& layout() const noexcept;
  void renewLock() noexcept;
  bool adopt(size_t payloadSize, uint32_t layoutTag, std::string& error);
  static void fill(uint8_t* base, std::span<const uint8_t> payload, uint32_t layoutTag,
                   uint64_t clock, bool shared);

  tMemoryMapping mapping_;  // the file, when shared
  struct alignas(64) tPage {
    uint8_t bytes[kFileSize];
  };
  std::unique_ptr<tPage> own_;  // the record's page, when private
  uint8_t* base_ = nullptr;
  bool writable_ = true;
  // The requests of a process that may only read the file, which cannot count in it.
  std::atomic<uint64_t> localTicks_{0};
  size_t salt_ = 0;  // picks this process's clock lines
  tCrossProcessLock lock_;
};

}  // namespace kqvexilbdu::emu
