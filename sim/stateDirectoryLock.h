// One process at a time on a state directory: a lock file in it, held while the process
// has the directory's boards, keeps a second process out instead of letting the two
// overwrite each other's state. The system releases it when the process ends, however
// it ends.
#pragma once

#include <cstdint>
#include <string>

namespace kqvexilbdu::emu {

inline constexpr const char* kStateLockFileName = ".kqvyrbd.lock";

class tStateDirectoryLock {
 public:
  tStateDirectoryLock() = default;
  ~tStateDirectoryLock();
  tStateDirectoryLock(const tStateDirectoryLock&) = delete;
  tStateDirectoryLock& operator=(const tStateDirectoryLock&) = delete;

  // Makes the directory when it is missing and takes its lock without waiting. False with
  // the reason in `error`; `inUse` tells that another process holds it.
  bool acquire(const std::string& directory, std::string& error, bool& inUse);
  bool held() const noexcept { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a descriptor, or a Windows file handle
};

}  // namespace kqvexilbdu::emu
