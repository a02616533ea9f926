#include "sim/tStateDirectoryLock.h"

#include <filesystem>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kqvexilbdu::emu {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kRetryInterval{10};

std::string inUseMessage(std::chrono::milliseconds wait) {
  return "in use by another program (waited " + std::to_string(wait.count()) +
         " ms); try again when it has finished";
}

// Tries `tryLock` until it succeeds, fails for good, or `wait` has passed.
template <typename tTry>
bool retryUntil(std::chrono::milliseconds wait, tTry&& tryLock) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int outcome = tryLock();  // 1 taken, 0 busy, -1 failed
    if (outcome != 0) return outcome > 0;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kRetryInterval);
  }
}

// The lock file lives in the state directory, so the directory comes first.
bool makeDirectory(const std::string& directory, std::string& error) {
  std::error_code failure;
  fs::create_directories(directory, failure);
  if (failure) error = "cannot make the state directory: " + failure.message();
  return !failure;
}

}  // namespace

tStateDirectoryLock::~tStateDirectoryLock() { release(); }

#if defined(_WIN32)

bool tStateDirectoryLock::isHeld() const noexcept { return file_ != INVALID_HANDLE_VALUE; }

void tStateDirectoryLock::release() noexcept {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);  // closing lets the lock go
  file_ = INVALID_HANDLE_VALUE;
}

bool tStateDirectoryLock::acquire(const std::string& directory, std::chrono::milliseconds wait,
                                  std::string& error) {
  release();
  if (!makeDirectory(directory, error)) return false;
  const fs::path path = fs::path(directory) / kFileName;
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD lastError = 0;
  const bool taken = retryUntil(wait, [&] {
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      return 1;
    }
    lastError = GetLastError();
    return lastError == ERROR_LOCK_VIOLATION || lastError == ERROR_IO_PENDING ? 0 : -1;
  });
  if (!taken) {
    CloseHandle(file);
    error = lastError == ERROR_LOCK_VIOLATION || lastError == ERROR_IO_PENDING
                ? inUseMessage(wait)
                : "cannot lock " + path.string() + " (error " + std::to_string(lastError) + ")";
    return false;
  }
  file_ = file;
  return true;
}

#else

bool tStateDirectoryLock::isHeld() const noexcept { return file_ >= 0; }

void tStateDirectoryLock::release() noexcept {
  if (file_ >= 0) ::close(file_);  // closing lets the lock go
  file_ = -1;
}

bool tStateDirectoryLock::acquire(const std::string& directory, std::chrono::milliseconds wait,
                                  std::string& error) {
  release();
  if (!makeDirectory(directory, error)) return false;
  const std::string path = (fs::path(directory) / kFileName).string();
  const int file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  int lockError = 0;
  const bool taken = retryUntil(wait, [&] {
    if (::flock(file, LOCK_EX | LOCK_NB) == 0) return 1;
    lockError = errno;
    return lockError == EWOULDBLOCK || lockError == EINTR ? 0 : -1;
  });
  if (!taken) {
    ::close(file);
    error = lockError == EWOULDBLOCK || lockError == EINTR
                ? inUseMessage(wait)
                : "cannot lock " + path + ": " + std::strerror(lockError);
    return false;
  }
  file_ = file;
  return true;
}

#endif

}  // namespace kqvexilbdu::emu
