#include "sim/state/tStateDirectoryLock.h"

#include <thread>

#include "base/text/shownText.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kqvexilbdu::emu {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{10};

std::string inUseMessage(std::chrono::milliseconds wait) {
  return "boards are being made there by another program (waited " + std::to_string(wait.count()) +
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

}  // namespace

tStateDirectoryLock::~tStateDirectoryLock() { release(); }

#if defined(_WIN32)

bool tStateDirectoryLock::acquire(const tStateFolder& directory, std::chrono::milliseconds wait,
                                  std::string& error) {
  release();
  const std::string path = directory.pathOf(kWindowsFileName);
  tStateFile file(CreateFileW(wideText(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.isOpen()) {
    const DWORD code = GetLastError();
    // A folder where no lock file can be made (a read-only medium) can only be read: the
    // programs that use it at once change nothing, and need not wait for each other.
    if ((code == ERROR_WRITE_PROTECT || code == ERROR_ACCESS_DENIED) &&
        directory.entryOf(kWindowsFileName) == eEntry::kMissing) {
      return true;
    }
    error = code == ERROR_SHARING_VIOLATION ? inUseMessage(wait)
                                            : directory.failure("open", kWindowsFileName, code);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.native(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = directory.failure("open", kWindowsFileName, ERROR_CANT_ACCESS_FILE);
    return false;
  }
  DWORD lastError = 0;
  const bool taken = retryUntil(wait, [&] {
    OVERLAPPED whole{};
    if (LockFileEx(file.native(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &whole)) {
      return 1;
    }
    lastError = GetLastError();
    return lastError == ERROR_LOCK_VIOLATION || lastError == ERROR_IO_PENDING ? 0 : -1;
  });
  if (!taken) {
    error = lastError == ERROR_LOCK_VIOLATION || lastError == ERROR_IO_PENDING
                ? inUseMessage(wait)
                : directory.failure("lock", kWindowsFileName, lastError);
    return false;
  }
  file_ = std::move(file);
  return true;
}

#else

bool tStateDirectoryLock::acquire(const tStateFolder& directory, std::chrono::milliseconds wait,
                                  std::string& error) {
  release();
  // A descriptor of its own: the lock belongs to it and goes when it is closed.
  tStateFile file(::openat(directory.native(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!file.isOpen()) {
    error = directory.failure("open", "", lastSystemError());
    return false;
  }
  int lockError = 0;
  const bool taken = retryUntil(wait, [&] {
    if (::flock(file.native(), LOCK_EX | LOCK_NB) == 0) return 1;
    lockError = errno;
    return lockError == EWOULDBLOCK || lockError == EINTR ? 0 : -1;
  });
  if (!taken) {
    error = lockError == EWOULDBLOCK || lockError == EINTR
                ? inUseMessage(wait)
                : directory.failure("lock", "", static_cast<uint32_t>(lockError));
    return false;
  }
  file_ = std::move(file);
  return true;
}

#endif

}  // namespace kqvexilbdu::emu
