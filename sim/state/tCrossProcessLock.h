// The lock of one simulated board, held for one request's work at a time by any thread of
// any process that uses the board.
//
// On POSIX it is a robust process-shared mutex that lives in memory every process maps
// (a board's shared record), or a mutex of the process alone for a board that no other
// process sees. A holder that dies, however it dies, hands the lock on: the next holder
// learns that the one before it died in the middle of its work (eTaken::kOwnerDied),
// mends what that work may have left half done, and calls markConsistent(). A waiter
// sleeps in the kernel (no spinning), so threads waiting for a busy board burn no cores.
//
// On Windows it is a named mutex of the session, named after the shared file's identity
// (its volume and file index), so that every process that opens the file takes the same
// kernel object; a holder that ends hands it on as WAIT_ABANDONED, the same kOwnerDied.
// A board of the process alone uses a slim reader/writer lock.
//
// A shared lock waited for longer than kSlowWait is reported on stderr with the file that
// holds it, and waited for on: a holder stopped in a debugger is no error, but a lock that
// never comes is no silent hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/files/tStateFolder.h"

namespace kqvexilbdu::emu {

class tCrossProcessLock {
 public:
  // The bytes a POSIX lock takes in shared memory.
  static constexpr size_t kPlaceSize = 64;
  // kFailed: the system would not take the lock (its bytes are damaged); nothing is held.
  enum class eTaken { kClean, kOwnerDied, kFailed };
  static constexpr unsigned kSlowWaitSeconds = 3;

  tCrossProcessLock() = default;
  ~tCrossProcessLock();
  tCrossProcessLock(const tCrossProcessLock&) = delete;
  tCrossProcessLock& operator=(const tCrossProcessLock&) = delete;

  // Makes a new lock in `place` (kPlaceSize bytes, aligned to 8), shared by the processes
  // that map it when `shared`; false when the system refuses. POSIX only (Windows needs
  // no bytes; it makes nothing and answers true).
  static bool initialize(void* place, bool shared) noexcept;

  // Uses the lock made in `place` (POSIX) or, on Windows, the named mutex of `file`
  // (opened shared by every process), shown as `shownFile` in a report of a long wait.
  // False with the reason when it cannot be had.
  bool attachShared(void* place, tNativeFile file, const std::string& shownFile,
                    std::string& error);
  // A lock of this process alone.
  void attachPrivate();

  eTaken lock() noexcept;
  // After kOwnerDied, once what the dead holder left is mended: the lock is sound again.
  void markConsistent() noexcept;
  void unlock() noexcept;

 private:
  void detach() noexcept;
  void reportSlowWait() const noexcept;

  void* place_ = nullptr;  // POSIX: the mutex in use (in shared memory or in private_)
  bool ownsPrivate_ = false;
  std::string slowWait_;  // the report of a long wait, made when the lock is attached
  alignas(8) unsigned char private_[kPlaceSize] = {};
#if defined(_WIN32)
  HANDLE mutex_ = nullptr;  // the named mutex, or null for the slim lock
  void* slim_ = nullptr;    // SRWLOCK storage
#endif
};

}  // namespace kqvexilbdu::emu
