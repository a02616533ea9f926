#include "sim/state/tCrossProcessLock.h"

#include <cstdio>

#if !defined(_WIN32)
#include <pthread.h>
#include <time.h>

#include <cerrno>
#endif

namespace kqvexilbdu::emu {

tCrossProcessLock::~tCrossProcessLock() { detach(); }

namespace {

std::string slowWaitReport(const std::string& shownFile) {
  return "kqvyrbd: a simulated board's lock has been held for more than " +
         std::to_string(tCrossProcessLock::kSlowWaitSeconds) + " s; waiting on (its record is " +
         shownFile +
         "; a holder may be stopped, or be a process that other programs on this directory "
         "cannot see)";
}

}  // namespace

void tCrossProcessLock::reportSlowWait() const noexcept {
  std::fprintf(stderr, "%s\n", slowWait_.c_str());
  std::fflush(stderr);
}

#if defined(_WIN32)

static_assert(sizeof(SRWLOCK) <= tCrossProcessLock::kPlaceSize);

bool tCrossProcessLock::initialize(void*, bool) noexcept { return true; }

bool tCrossProcessLock::attachShared(void*, tNativeFile file, const std::string& shownFile,
                                     std::string& error) {
  detach();
  slowWait_ = slowWaitReport(shownFile);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) {
    error = "cannot identify the shared file: error " + std::to_string(GetLastError());
    return false;
  }
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\kqvyrbd-board-%08lx-%08lx%08lx",
                static_cast<unsigned long>(information.dwVolumeSerialNumber),
                static_cast<unsigned long>(information.nFileIndexHigh),
                static_cast<unsigned long>(information.nFileIndexLow));
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  if (mutex_ == nullptr) {
    error = "cannot make the board's lock: error " + std::to_string(GetLastError());
    return false;
  }
  return true;
}

void tCrossProcessLock::attachPrivate() {
  detach();
  slim_ = private_;
  InitializeSRWLock(static_cast<SRWLOCK*>(slim_));
}

tCrossProcessLock::eTaken tCrossProcessLock::lock() noexcept {
  if (mutex_ == nullptr) {
    AcquireSRWLockExclusive(static_cast<SRWLOCK*>(slim_));
    return eTaken::kClean;
  }
  DWORD result = WaitForSingleObject(mutex_, kSlowWaitSeconds * 1000);
  if (result == WAIT_TIMEOUT) {
    reportSlowWait();
    result = WaitForSingleObject(mutex_, INFINITE);
  }
  return result == WAIT_ABANDONED ? eTaken::kOwnerDied : eTaken::kClean;
}

void tCrossProcessLock::markConsistent() noexcept {}  // an abandoned mutex is taken whole

void tCrossProcessLock::unlock() noexcept {
  if (mutex_ == nullptr) {
    ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(slim_));
  } else {
    ReleaseMutex(mutex_);
  }
}

void tCrossProcessLock::detach() noexcept {
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
  slim_ = nullptr;
}

#else

static_assert(sizeof(pthread_mutex_t) <= tCrossProcessLock::kPlaceSize);

// A plain (not adaptive) mutex: a waiter goes to sleep in the kernel at once and is woken
// by the holder's unlock, so contention costs no spinning core. Between processes it
// inherits priority: the kernel then hands the lock on to the waiter first in line at
// each unlock, so that a process among many that keep writing still gets its turn soon
// (a plain mutex lets the one that just unlocked take it again and again). A lock of one
// process alone needs neither: its holder cannot die without the process.
bool tCrossProcessLock::initialize(void* place, bool shared) noexcept {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool made =
      pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_NORMAL) == 0 &&
      (!shared || pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0) &&
      (!shared || pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0) &&
      pthread_mutexattr_setpshared(
          &attributes, shared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE) == 0 &&
      pthread_mutex_init(static_cast<pthread_mutex_t*>(place), &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return made;
}

bool tCrossProcessLock::attachShared(void* place, tNativeFile, const std::string& shownFile,
                                     std::string&) {
  detach();
  place_ = place;
  slowWait_ = slowWaitReport(shownFile);
  return true;
}

void tCrossProcessLock::attachPrivate() {
  detach();
  initialize(private_, false);
  ownsPrivate_ = true;
  place_ = private_;
}

tCrossProcessLock::eTaken tCrossProcessLock::lock() noexcept {
  auto* mutex = static_cast<pthread_mutex_t*>(place_);
  int result = pthread_mutex_trylock(mutex);
  if (result == EBUSY && ownsPrivate_) result = pthread_mutex_lock(mutex);
  if (result == EBUSY) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kSlowWaitSeconds;
    result = pthread_mutex_timedlock(mutex, &deadline);
    if (result == ETIMEDOUT) {
      reportSlowWait();
      result = pthread_mutex_lock(mutex);
    }
  }
  if (result == 0) return eTaken::kClean;
  if (result == EOWNERDEAD) return eTaken::kOwnerDied;
  // ENOTRECOVERABLE cannot arise (every holder marks the lock consistent before it
  // unlocks); EINVAL is a lock whose bytes were damaged.
  return eTaken::kFailed;
}

void tCrossProcessLock::markConsistent() noexcept {
  pthread_mutex_consistent(static_cast<pthread_mutex_t*>(place_));
}

void tCrossProcessLock::unlock() noexcept {
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(place_));
}

void tCrossProcessLock::detach() noexcept {
  if (ownsPrivate_) pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(private_));
  ownsPrivate_ = false;
  place_ = nullptr;
}

#endif

}  // namespace kqvexilbdu::emu
