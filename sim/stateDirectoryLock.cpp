#include "sim/stateDirectoryLock.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include "win32/win32.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kqvexilbdu::emu {

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// A file opened without sharing is the lock: a second open fails with a sharing violation.
intptr_t openLock(const std::string& path, std::string& error, bool& inUse) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    inUse = code == ERROR_SHARING_VIOLATION;
    error = inUse ? std::string("in use by another process")
                  : "cannot open '" + path + "': " + std::system_category().message(int(code));
    return -1;
  }
  return reinterpret_cast<intptr_t>(file);
}

void closeLock(intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }
#else
intptr_t openLock(const std::string& path, std::string& error, bool& inUse) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return -1;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    ::close(descriptor);
    inUse = lockError == EWOULDBLOCK;
    error = inUse ? std::string("in use by another process")
                  : "cannot lock '" + path + "': " + std::strerror(lockError);
    return -1;
  }
  return descriptor;
}

void closeLock(intptr_t handle) { ::close(static_cast<int>(handle)); }
#endif

}  // namespace

tStateDirectoryLock::~tStateDirectoryLock() {
  if (held()) closeLock(handle_);
}

bool tStateDirectoryLock::acquire(const std::string& directory, std::string& error, bool& inUse) {
  inUse = false;
  if (held()) return true;
  std::error_code made;
  fs::create_directories(directory, made);
  if (made) {
    error = "cannot make the state directory: " + made.message();
    return false;
  }
  handle_ = openLock((fs::path(directory) / kStateLockFileName).string(), error, inUse);
  return held();
}

}  // namespace kqvexilbdu::emu
