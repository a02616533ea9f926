// The lock of a state directory of simulated boards, held by a program while it makes
// boards there (never while it uses them), and let go by the system when the program
// ends, however it ends.
//
// On POSIX it is an exclusive flock on the directory itself, so that no file in it can be
// deleted or replaced to let a second program in, and a read-only directory can be locked
// and read. On Windows, where a folder cannot be locked, it is LockFileEx on the file
// .kqvyrbd.lock in the directory, opened without following a link and shared without
// delete access, so that it cannot be deleted while it is held; a folder where that file
// cannot be made (a read-only medium) can only be read, and is used without a lock.
//
// A program that finds the lock taken waits for it a bounded time, then is refused with a
// message that says so.
#pragma once

#include <chrono>
#include <string>

#include "base/files/tStateFolder.h"

namespace kqvexilbdu::emu {

class tStateDirectoryLock {
 public:
  static constexpr const char* kWindowsFileName = ".kqvyrbd.lock";

  tStateDirectoryLock() = default;  // holds nothing
  ~tStateDirectoryLock();
  tStateDirectoryLock(const tStateDirectoryLock&) = delete;
  tStateDirectoryLock& operator=(const tStateDirectoryLock&) = delete;

  // Takes the lock of `directory`, waiting up to `wait`. False with the reason in `error`
  // when it cannot be taken.
  bool acquire(const tStateFolder& directory, std::chrono::milliseconds wait, std::string& error);
  bool isHeld() const noexcept { return file_.isOpen(); }
  void release() noexcept { file_.close(); }  // closing lets the lock go

 private:
  tStateFile file_;
};

}  // namespace kqvexilbdu::emu
