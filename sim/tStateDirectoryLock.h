// The lock that gives one program at a time a state directory of simulated boards: an
// exclusive lock (flock on Linux, LockFileEx on Windows) on the file .kqvyrbd.lock in the
// directory, held while the boards are in use and let go by the system when the program
// ends, however it ends.
//
// A program that finds the lock taken waits for it a bounded time, then is refused with a
// message that says so. The lock file is made with the directory and never written, so a
// program that only reads leaves it untouched.
#pragma once

#include <chrono>
#include <string>

#if defined(_WIN32)
#include "win32/win32.h"
#endif

namespace kqvexilbdu::emu {

class tStateDirectoryLock {
 public:
  static constexpr const char* kFileName = ".kqvyrbd.lock";

  tStateDirectoryLock() = default;  // holds nothing
  ~tStateDirectoryLock();
  tStateDirectoryLock(const tStateDirectoryLock&) = delete;
  tStateDirectoryLock& operator=(const tStateDirectoryLock&) = delete;

  // Makes `directory` when it is missing and takes its lock, waiting up to `wait`. False
  // with the reason in `error` when the directory cannot be made or the lock not taken.
  bool acquire(const std::string& directory, std::chrono::milliseconds wait, std::string& error);
  bool isHeld() const noexcept;
  void release() noexcept;

 private:
#if defined(_WIN32)
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int file_ = -1;
#endif
};

}  // namespace kqvexilbdu::emu
