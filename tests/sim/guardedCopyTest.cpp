// The guarded copy: a copy whose fault becomes an answer, and which leaves every other
// fault of the process to whoever handled it before.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "sim/hardware/guardedCopy.h"

namespace kqvexilbdu::emu::test {
namespace {

#if defined(__linux__) && defined(__x86_64__)

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Three pages readable and writable, then one neither.
class tPages {
 public:
  tPages() {
    void* mapped =
        mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    if (base_ != nullptr) mprotect(base_ + 3 * kPage, kPage, PROT_NONE);
  }
  ~tPages() {
    if (base_ != nullptr) munmap(base_, 4 * kPage);
  }
  uint8_t* start() const { return base_; }
  uint8_t* guard() const { return base_ + 3 * kPage; }

 private:
  uint8_t* base_;
};

std::vector<uint8_t> pattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t index = 0; index < length; ++index)
    bytes[index] = static_cast<uint8_t>(index * 7 + 1);
  return bytes;
}

TEST(GuardedCopy, CopiesOrStopsAtTheFirstByteItCannotReach) {
  tPages pages;
  ASSERT_NE(pages.start(), nullptr);
  const std::vector<uint8_t> source = pattern(4 * kPage);
  std::vector<uint8_t> local(4 * kPage, 0);

  // Into the guard page from three pages before it: those three pages arrive whole.
  EXPECT_EQ(guardedCopy(pages.start(), source.data(), 3 * kPage + 16), eGuardedCopy::kFaulted);
  EXPECT_EQ(std::memcmp(pages.start(), source.data(), 3 * kPage), 0);
  EXPECT_EQ(guardedCopy(pages.start(), source.data(), 3 * kPage), eGuardedCopy::kCopied);

  // Out of the guard page: what lies before it arrives, then the answer.
  EXPECT_EQ(guardedCopy(local.data(), pages.guard() - 8, 16), eGuardedCopy::kFaulted);
  EXPECT_EQ(std::memcmp(local.data(), source.data() + 3 * kPage - 8, 8), 0);

  // A file's mapping one page longer than the file: its last page is a bus error.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(ftruncate(fileno(file), static_cast<off_t>(kPage)), 0);
  void* mapped = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
  ASSERT_NE(mapped, MAP_FAILED);
  EXPECT_EQ(guardedCopy(mapped, source.data(), 2 * kPage), eGuardedCopy::kFaulted);
  EXPECT_EQ(std::memcmp(mapped, source.data(), kPage), 0);
  munmap(mapped, 2 * kPage);
  std::fclose(file);

  struct tCase {
    const char* what;
    uintptr_t address;
  };
  const tCase unreachable[] = {
      {"the guard page", reinterpret_cast<uintptr_t>(pages.guard())},
      {"a low address", 0x10},
      {"a kernel address", 0xFFFF'FFFF'FF60'0000u},
      {"an address no machine maps", 0x8000'0000'0000'0000u},
  };
  for (const tCase& entry : unreachable) {
    SCOPED_TRACE(entry.what);
    void* const there = reinterpret_cast<void*>(entry.address);
    EXPECT_EQ(guardedCopy(there, source.data(), 64), eGuardedCopy::kFaulted);
    EXPECT_EQ(guardedCopy(local.data(), there, 64), eGuardedCopy::kFaulted);
  }

  // Pages that may be read but not written: read from, never changed.
  std::memset(pages.start(), 0x5A, kPage);
  ASSERT_EQ(mprotect(pages.start(), kPage, PROT_READ), 0);
  EXPECT_EQ(guardedCopy(pages.start(), source.data(), kPage), eGuardedCopy::kFaulted);
  EXPECT_TRUE(
      std::all_of(pages.start(), pages.start() + kPage, [](uint8_t byte) { return byte == 0x5A; }));
  EXPECT_EQ(guardedCopy(local.data(), pages.start(), kPage), eGuardedCopy::kCopied);
  EXPECT_EQ(local[kPage - 1], 0x5A);
}

TEST(GuardedCopy, ACaughtFaultLeavesTheThreadsSignalMaskAsItWas) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  uint8_t byte = 0;
  EXPECT_EQ(guardedCopy(reinterpret_cast<void*>(0x10), &byte, 1), eGuardedCopy::kFaulted);
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&after, SIGSEGV), 0);
  EXPECT_EQ(sigismember(&after, SIGBUS), 0);
  // The next fault is caught as the first was.
  EXPECT_EQ(guardedCopy(reinterpret_cast<void*>(0x10), &byte, 1), eGuardedCopy::kFaulted);
}

TEST(GuardedCopy, ThreadsThatCopyAtOnceGetEachTheirOwnAnswer) {
  tPages pages;
  ASSERT_NE(pages.start(), nullptr);
  const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::future<int>> wrongAnswers;
  for (unsigned thread = 0; thread < threads; ++thread) {
    wrongAnswers.push_back(std::async(std::launch::async, [&pages, thread] {
      int wrong = 0;
      uint8_t local[64];
      for (int round = 0; round < 2000; ++round) {
        const bool faulting = (round + static_cast<int>(thread)) % 3 == 0;
        const uint8_t* from = faulting ? pages.guard() : pages.start() + thread * 64;
        const eGuardedCopy expected = faulting ? eGuardedCopy::kFaulted : eGuardedCopy::kCopied;
        if (guardedCopy(local, from, sizeof local) != expected) ++wrong;
      }
      return wrong;
    }));
  }
  for (std::future<int>& answer : wrongAnswers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), 0);
  }
}

// A caught fault: the handler is in place from now on.
void copyOnce() {
  uint8_t byte = 0;
  if (guardedCopy(reinterpret_cast<void*>(0x10), &byte, 1) != eGuardedCopy::kFaulted) {
    std::_Exit(3);
  }
}

// A fault outside the copy, in a process that has copied.
void copyThenFault() {
  copyOnce();
  volatile uintptr_t nowhere = 0x10;  // read at run time: the compiler cannot see it is bad
  *reinterpret_cast<volatile int*>(nowhere) = 1;
  std::_Exit(4);  // not reached: the fault ends the process
}

// A SIGSEGV action of the program's own, asked for with SA_SIGINFO.
void setSegvActionWithInfo(void (*action)(int, siginfo_t*, void*)) {
  struct sigaction own {};
  own.sa_sigaction = action;
  own.sa_flags = SA_SIGINFO;
  sigemptyset(&own.sa_mask);
  sigaction(SIGSEGV, &own, nullptr);
}

void exitWith42(int) { std::_Exit(42); }
void exitWith43(int, siginfo_t*, void*) { std::_Exit(43); }

// Each child is a new process (the threadsafe style runs the test binary again), so that
// the handler it installs comes after the one the test puts in place first.
class GuardedCopyDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuardedCopyDeathTest, AFaultOutsideTheCopyEndsTheProcessAsBefore) {
  if (kSanitized) {
    // The sanitizer's own handler was there first and reports the fault.
    EXPECT_DEATH(copyThenFault(), "SEGV");
  } else {
    EXPECT_EXIT(copyThenFault(), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
          copyOnce();
          raise(SIGBUS);
          std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    // The default asked for with SA_SIGINFO is the default still.
    EXPECT_EXIT(
        {
          setSegvActionWithInfo(nullptr);  // SIG_DFL
          copyThenFault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
  }
}

TEST_F(GuardedCopyDeathTest, AFaultOutsideTheCopyReachesTheHandlerThatWasThereBefore) {
  EXPECT_EXIT(
      {
        signal(SIGSEGV, exitWith42);
        copyThenFault();
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(
      {
        setSegvActionWithInfo(exitWith43);
        copyThenFault();
      },
      ::testing::ExitedWithCode(43), "");
}

#else

TEST(GuardedCopy, IsUnavailableWhereTheSystemHasNoSuchCopy) {
  uint8_t from = 1;
  uint8_t to = 0;
  EXPECT_EQ(guardedCopy(&to, &from, 1), eGuardedCopy::kUnavailable);
  EXPECT_EQ(to, 0);
}

#endif

}  // namespace
}  // namespace kqvexilbdu::emu::test
