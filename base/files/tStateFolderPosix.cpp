// The POSIX side of tStateFolder: a directory descriptor and the *at calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/files/tStateFolder.h"
#include "base/text/shownText.h"

namespace kqvexilbdu::emu {
namespace {

// Umask or not, what we make is never writable by group or world.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

// Missing parents are made as `mkdir -p` makes them; the folder itself is opened after.
bool makeParents(const std::string& path, std::string& error) {
  const std::filesystem::path whole(path);
  std::filesystem::path made;
  for (const auto& part : whole) {
    made /= part;
    if (::mkdir(made.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      error = "cannot make the state directory " + shownPath(made.string()) + ": " +
              std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

bool tStateFile::close() noexcept {
  if (native_ < 0) return true;
  const bool closed = ::close(native_) == 0;
  native_ = -1;
  return closed;
}

bool tStateFile::flushToDisk() noexcept { return native_ >= 0 && ::fsync(native_) == 0; }

uint32_t lastSystemError() { return static_cast<uint32_t>(errno); }

std::string storageFailure(const std::string& folder, const std::string& path, const char* what,
                           uint32_t code) {
  std::string cause;
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      cause = "no space left on the device holding " + shownPath(folder);
      break;
    case EROFS:
      cause = shownPath(folder) + " is on a read-only file system";
      break;
    case EPERM:
      cause =
          "not permitted: it or its folder is protected from changes (immutable or append-only)";
      break;
    case ELOOP:
      cause = "a link, which a state directory never follows";
      break;
    default:
      cause = std::strerror(static_cast<int>(code));
  }
  return std::string("cannot ") + what + " " + shownPath(path) + ": " + cause;
}

bool tStateFolder::open(const std::string& path, bool create, tStateFolder& folder,
                        std::string& error) {
  folder = tStateFolder();
  folder.path_ = path;
  folder.native_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.native_ < 0 && (errno == ENOENT || errno == ENOTDIR) && create) {
    if (!makeParents(path, error)) return false;
    folder.native_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder.native_ < 0) {
    error = folder.failure("open the state directory", "", lastSystemError());
    return false;
  }
  return true;
}

eEntry tStateFolder::entryOf(const std::string& name) const {
  struct stat status {};
  if (::fstatat(native_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? eEntry::kMissing : eEntry::kOther;
  }
  if (S_ISLNK(status.st_mode)) return eEntry::kLink;
  if (S_ISDIR(status.st_mode)) return eEntry::kFolder;
  return S_ISREG(status.st_mode) ? eEntry::kFile : eEntry::kOther;
}

bool tStateFolder::openFolder(const std::string& name, tStateFolder& folder,
                              std::string& error) const {
  folder = tStateFolder();
  folder.path_ = pathOf(name);
  folder.native_ = ::openat(native_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder.native_ < 0) {
    const uint32_t code = lastSystemError();
    error = failure("open the folder", name,
                    code == ENOTDIR && entryOf(name) == eEntry::kLink ? uint32_t{ELOOP} : code);
    return false;
  }
  return true;
}

bool tStateFolder::makeFolder(const std::string& name, std::string& error) const {
  if (::mkdirat(native_, name.c_str(), kFolderMode) == 0) return true;
  error = failure("make the folder", name, lastSystemError());
  return false;
}

namespace {

// Why `status` is no state file to use, with what to do; empty for a regular file with no
// other name.
std::string refusalOf(const struct stat& status) {
  const char* kind = nullptr;
  if (S_ISFIFO(status.st_mode)) kind = "a FIFO (named pipe)";
  if (S_ISSOCK(status.st_mode)) kind = "a socket";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) kind = "a device";
  if (S_ISDIR(status.st_mode)) kind = "a folder";
  if (kind == nullptr && !S_ISREG(status.st_mode)) kind = "not a regular file";
  if (kind != nullptr) {
    return std::string(kind) + ", not a state file; remove it, or put the board's file back there";
  }
  if (status.st_nlink > 1) return hardLinkRefusal(status.st_nlink);
  return {};
}

}  // namespace

// Looked at before it is opened (a FIFO or a device is never opened), opened without
// blocking, and looked at again through the descriptor (the name may have changed between).
tStateFile tStateFolder::openFile(const std::string& name, eAccess access,
                                  std::string& error) const {
  struct stat status {};
  if (::fstatat(native_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(status.st_mode) && !refusalOf(status).empty()) {
    error = shownPath(pathOf(name)) + ": " + refusalOf(status);
    return {};
  }
  const int flags = (access == eAccess::kRead ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC;
  tStateFile file(::openat(native_, name.c_str(), flags));
  if (!file.isOpen()) {
    error = failure(access == eAccess::kRead ? "read" : "open", name, lastSystemError());
    return file;
  }
  if (::fstat(file.native(), &status) != 0) {
    error = failure("read", name, lastSystemError());
    file.close();
  } else if (const std::string refusal = refusalOf(status); !refusal.empty()) {
    error = shownPath(pathOf(name)) + ": " + refusal;
    file.close();
  }
  return file;
}

tStateFile tStateFolder::createFile(const std::string& name, std::string& error) const {
  if (!remove(name, error)) return {};
  tStateFile file(::openat(native_, name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file.isOpen()) error = failure("create", name, lastSystemError());
  return file;
}

bool tStateFolder::rename(const std::string& from, const std::string& to,
                          std::string& error) const {
  if (::renameat(native_, from.c_str(), native_, to.c_str()) == 0) return true;
  error = failure("rename into place", to, lastSystemError());
  return false;
}

bool tStateFolder::remove(const std::string& name, std::string& error) const {
  if (::unlinkat(native_, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  error = failure("remove", name, lastSystemError());
  return false;
}

bool tStateFolder::removeFolder(const std::string& name, std::string& error) const {
  if (::unlinkat(native_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  error = failure("remove the folder", name, lastSystemError());
  return false;
}

bool writeWhole(tNativeFile file, uint64_t offset, const void* bytes, size_t size, uint32_t& code) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t written = ::pwrite(file, at, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      code = written < 0 ? lastSystemError() : uint32_t{ENOSPC};
      return false;
    }
    at += written;
    offset += static_cast<uint64_t>(written);
    size -= static_cast<size_t>(written);
  }
  return true;
}

int64_t readAt(tNativeFile file, uint64_t offset, void* bytes, size_t size, uint32_t& code) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(file, static_cast<uint8_t*>(bytes) + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      code = lastSystemError();
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool reserveSpace(tNativeFile file, uint64_t offset, uint64_t length, uint32_t& code) {
  // posix_fallocate answers the error itself (it does not set errno); where the file
  // system cannot allocate ahead it writes each block's zero, which is as good here.
  const int result =
      ::posix_fallocate(file, static_cast<off_t>(offset), static_cast<off_t>(length));
  code = static_cast<uint32_t>(result);
  return result == 0;
}

}  // namespace kqvexilbdu::emu
