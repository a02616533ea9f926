// What the state-directory tests need root for: a small tmpfs of their own (to fill it, or
// to mount it read-only) and the immutable flag. A test that cannot have them skips with
// the reason.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kqvexilbdu::emu::test {

// Sets or clears the immutable flag of `path`; false when the file system or the user
// cannot.
inline bool setImmutable(const std::filesystem::path& path, bool immutable) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return false;
  int flags = 0;
  bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(file);
  return done;
}

// A tmpfs of `bytes` mounted at `where` (made when missing) for the object's life.
class tSmallTmpfs {
 public:
  tSmallTmpfs(const std::filesystem::path& where, uint64_t bytes) : where_(where) {
    std::filesystem::create_directories(where_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ =
        ::geteuid() == 0 && ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~tSmallTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  tSmallTmpfs(const tSmallTmpfs&) = delete;
  tSmallTmpfs& operator=(const tSmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  bool remountReadOnly() const {
    return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Fills what is left of the file system with one file.
  void fill() const {
    const int file = ::open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static const std::string block(64 * 1024, 'f');
    while (::write(file, block.data(), block.size()) > 0) {
    }
    while (::write(file, block.data(), 1) > 0) {
    }
    ::close(file);
  }
  void makeRoom() const { std::filesystem::remove(where_ / "filler"); }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

inline constexpr const char* kNeedsRoot =
    "needs root: it mounts a small tmpfs of its own and sets the immutable flag";

}  // namespace kqvexilbdu::emu::test
