// Events, threads and waits on them; the last error per thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

class tEventThreadTest : public tPlatformTest {};

TEST_F(tEventThreadTest, manualResetEventStaysSignalledUntilReset) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(tEventThreadTest, autoResetEventReleasesOneWaitPerSignal) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(tEventThreadTest, timedWaitEndsAfterItsTime) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(tEventThreadTest, waitWakesWhenAnotherThreadSetsTheEvent) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(tEventThreadTest, namedEventsAreNotEmulated) {
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Global\\name"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

struct tThreadWork {
  HANDLE go;
  std::atomic<bool> ranPastEnd{false};
};

unsigned WINAPI waitThenReturn(void* argument) {
  auto& work = *static_cast<tThreadWork*>(argument);
  WaitForSingleObject(work.go, INFINITE);
  return 42;
}

unsigned WINAPI waitThenMarkEnd(void* argument) {
  auto& work = *static_cast<tThreadWork*>(argument);
  WaitForSingleObject(work.go, INFINITE);
  work.ranPastEnd = true;  // the last use of `work`
  return 0;
}

void endEarly(tThreadWork& work) {
  _endthreadex(7);
  work.ranPastEnd = true;
}

unsigned WINAPI endThroughNestedFrame(void* argument) {
  endEarly(*static_cast<tThreadWork*>(argument));
  return 1;
}

TEST_F(tEventThreadTest, threadHandleIsSignalledWhenItsRoutineReturns) {
  tThreadWork work;
  work.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  unsigned threadId = 0;
  auto thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, waitThenReturn, &work, 0, &threadId));
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(threadId, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  DWORD exitCode = 0;
  EXPECT_FALSE(emu::threadExitCode(thread, exitCode));

  EXPECT_TRUE(SetEvent(work.go));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  ASSERT_TRUE(emu::threadExitCode(thread, exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(work.go));
}

TEST_F(tEventThreadTest, endthreadexEndsTheThreadWithItsCode) {
  tThreadWork work;
  auto thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, endThroughNestedFrame, &work, 0, nullptr));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  ASSERT_TRUE(emu::threadExitCode(thread, exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_FALSE(work.ranPastEnd);
  EXPECT_TRUE(CloseHandle(thread));

  _endthreadex(3);  // not an emulated thread: nothing to end
  SUCCEED();
}

TEST_F(tEventThreadTest, closingAThreadHandleLeavesTheThreadRunning) {
  tThreadWork work;
  work.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, waitThenMarkEnd, &work, 0, nullptr));
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  EXPECT_TRUE(SetEvent(work.go));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!work.ranPastEnd && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(work.ranPastEnd) << "the thread went on after its handle was closed";
  EXPECT_TRUE(CloseHandle(work.go));
}

TEST_F(tEventThreadTest, closingAnEventThatAnotherThreadWaitsOnEndsThatWaitHarmlessly) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD waited = WAIT_FAILED;
  std::thread waiter([&] { waited = WaitForSingleObject(event, 500); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(CloseHandle(event));
  // Signalled from the start: were the waiter's slot reused for it, the wait would end.
  HANDLE reuser = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  waiter.join();
  EXPECT_EQ(waited, WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(reuser));
}

TEST_F(tEventThreadTest, threadsWithoutAStartRoutineOrSuspendedAreRefused) {
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(_beginthreadex(nullptr, 0, waitThenReturn, nullptr, CREATE_SUSPENDED, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(tLastError, isKeptPerThread) {
  SetLastError(ERROR_BUSY);
  DWORD seenByOther = 1;
  DWORD setByOther = 0;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_NOT_READY);
    setByOther = GetLastError();
  });
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(setByOther, ERROR_NOT_READY);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
}

}  // namespace
}  // namespace kqvexilbdu::test
