// POSIX files: fstat for the size, mmap for regular inputs, a temporary file renamed over
// the output.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

struct tInputFile::tPlatform {
  int descriptor = -1;
  bool owned = false;  // false for stdin
  bool regular = false;
  uint64_t size = 0;
  void* mapping = nullptr;
};

tInputFile::tInputFile(std::string_view path)
    : platform_(std::make_unique<tPlatform>()), displayName_(fileDisplayName(path, "stdin")) {
  if (path == "-") {
    platform_->descriptor = STDIN_FILENO;
  } else {
    platform_->descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (platform_->descriptor < 0) {
      throw tUsageError("cannot read " + displayName_ + ": " + std::strerror(errno));
    }
    platform_->owned = true;
  }
  struct stat status {};
  if (::fstat(platform_->descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    platform_->regular = true;
    platform_->size = static_cast<uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    throw tUsageError("cannot read " + displayName_ + ": it is a directory");
  }
}

tInputFile::~tInputFile() {
  if (platform_->mapping != nullptr) ::munmap(platform_->mapping, platform_->size);
  if (platform_->owned) ::close(platform_->descriptor);
}

bool tInputFile::sizeKnown() const noexcept { return platform_->regular; }
uint64_t tInputFile::size() const noexcept { return platform_->size; }

std::span<const uint8_t> tInputFile::map() {
  if (platform_->size == 0) return {};
  if (platform_->mapping == nullptr) {
    // The offset of stdin (a file given with <) is where reading would start.
    const off_t start = platform_->owned ? 0 : ::lseek(platform_->descriptor, 0, SEEK_CUR);
    if (start != 0) throw tToolError("cannot map " + displayName_ + ": it is not at its start");
    void* mapping =
        ::mmap(nullptr, platform_->size, PROT_READ, MAP_PRIVATE, platform_->descriptor, 0);
    if (mapping == MAP_FAILED) {
      throw tToolError("cannot map " + displayName_ + ": " + std::strerror(errno));
    }
    ::madvise(mapping, platform_->size, MADV_SEQUENTIAL);
    platform_->mapping = mapping;
  }
  return {static_cast<const uint8_t*>(platform_->mapping), platform_->size};
}

size_t tInputFile::read(std::span<uint8_t> buffer) {
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t count = ::read(platform_->descriptor, buffer.data() + got, buffer.size() - got);
    if (count == 0) break;
    if (count < 0) {
      // Ctrl-C while waiting for a slow source ends the wait with what has come so far.
      if (errno == EINTR && interruptRequested()) break;
      if (errno == EINTR) continue;
      throw tUsageError("cannot read " + displayName_ + ": " + std::strerror(errno));
    }
    got += static_cast<size_t>(count);
  }
  return got;
}

struct tOutputFile::tPlatform {
  int descriptor = -1;
  std::string temporary;  // empty for stdout and for what is written in place
  std::string target;     // what commit() replaces: the path, or the end of its links
  bool direct = false;    // a device or pipe opened by path
};

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The standard streams and the process's descriptors by name: what they lead to is the
// stream, never a file to replace.
bool namesAStream(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/stderr" || path.starts_with("/dev/fd/") ||
         path.starts_with("/proc/");
}

// Where an output named `path` lands: the end of its chain of symbolic links, with its
// status when it exists.
struct tLanding {
  std::string path;
  bool exists = false;
  bool inPlace = false;  // not a regular file, or a stream: written as it is
  struct stat status {};
};

tLanding landingOf(const std::string& path) {
  tLanding landing{path};
  for (int hop = 0; hop < 40; ++hop) {
    if (namesAStream(landing.path)) {
      landing.exists = landing.inPlace = true;
      return landing;
    }
    if (::lstat(landing.path.c_str(), &landing.status) != 0) {
      if (errno != ENOENT) {
        throw tToolError("cannot write '" + path + "': " + std::strerror(errno));
      }
      if (hop == 0) return landing;
      throw tUsageError("--out '" + path + "' is a link to '" + landing.path +
                        "', which does not exist: give the file itself");
    }
    if (!S_ISLNK(landing.status.st_mode)) {
      landing.exists = true;
      landing.inPlace = !S_ISREG(landing.status.st_mode);
      return landing;
    }
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(landing.path.c_str(), target.data(), target.size());
    if (length < 0) throw tToolError("cannot write '" + path + "': " + std::strerror(errno));
    target.resize(static_cast<size_t>(length));
    const std::string folder = folderOf(landing.path);
    landing.path = target.starts_with('/') || folder.empty() ? target : folder + "/" + target;
  }
  throw tToolError("cannot write '" + path + "': " + std::strerror(ELOOP));
}

mode_t creationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

tOutputFile::tOutputFile(std::string_view path)
    : platform_(std::make_unique<tPlatform>()), path_(path) {
  if (namesStandardOutput(path)) {
    platform_->descriptor = STDOUT_FILENO;
    return;
  }
  const tLanding landing = landingOf(path_);
  checkOutputFolder(folderOf(landing.path), path_);
  if (landing.inPlace) {
    // A device or a pipe (/dev/null, a FIFO, stdout by name) is written as it is.
    platform_->descriptor = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (platform_->descriptor < 0) {
      throw tToolError("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    platform_->direct = true;
    return;
  }
  std::string pattern = landing.path + ".kqvyrbd-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());  // made, never followed (O_EXCL)
  if (descriptor < 0) throw tToolError("cannot write '" + path_ + "': " + std::strerror(errno));
  platform_->descriptor = descriptor;
  platform_->temporary = pattern;
  platform_->target = landing.path;
  if (!landing.exists) {
    ::fchmod(descriptor, creationMode());
    return;
  }
  // The file that is replaced keeps its mode and, where the user may give it, its owner.
  ::fchmod(descriptor, landing.status.st_mode & 07777);
  if (::fchown(descriptor, landing.status.st_uid, landing.status.st_gid) != 0) {
    [[maybe_unused]] const int ignored =
        ::fchown(descriptor, static_cast<uid_t>(-1), landing.status.st_gid);
  }
}

tOutputFile::~tOutputFile() {
  if (platform_->direct) ::close(platform_->descriptor);
  if (platform_->temporary.empty()) return;
  ::close(platform_->descriptor);
  ::unlink(platform_->temporary.c_str());
}

void tOutputFile::write(std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t count = ::write(platform_->descriptor, data.data() + done, data.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      throw tToolError("cannot write to " + fileDisplayName(path_, "stdout") + ": " +
                       std::strerror(errno));
    }
    done += static_cast<size_t>(count);
  }
}

void tOutputFile::commit() {
  if (platform_->temporary.empty()) return;
  const int descriptor = platform_->descriptor;
  if (::close(descriptor) != 0 ||
      ::rename(platform_->temporary.c_str(), platform_->target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(platform_->temporary.c_str());
    platform_->temporary.clear();
    throw tToolError("cannot write '" + path_ + "': " + reason);
  }
  platform_->temporary.clear();
}

bool writeNewFile(const std::string& path, std::span<const uint8_t> data) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0 && errno == EEXIST) return false;
  if (descriptor < 0) throw tToolError("cannot make '" + path + "': " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < data.size() && error == 0) {
    const ssize_t count = ::write(descriptor, data.data() + done, data.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) error = count < 0 ? errno : ENOSPC;
    if (count > 0) done += static_cast<size_t>(count);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  ::unlink(path.c_str());
  throw tToolError("cannot write '" + path + "': " + std::strerror(error));
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace kqvexilbdu::tool
