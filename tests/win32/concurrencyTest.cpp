// Many threads using the platform at once: enumeration, opens, requests that complete,
// pend and are cancelled, and closes. Run under ThreadSanitizer with the threads label.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

// Answers at once, except every third request, which it pends and completes from another
// thread while the caller may be cancelling it.
class tMixedDevice : public emu::iEmulatedDevice {
 public:
  DWORD control(emu::tIoRequest& request) override {
    if (++requests_ % 3 != 0) {
      request.bytesReturned = 0;
      return ERROR_SUCCESS;
    }
    const emu::tPendingToken token = emu::pendRequest(request);
    std::thread([token] {
      const DWORD delivered = emu::completePendingRequest(token, "x", 1, 1, ERROR_SUCCESS);
      (void)delivered;  // ERROR_OPERATION_ABORTED when the cancel came first
    }).detach();
    return ERROR_IO_PENDING;
  }

 private:
  std::atomic<unsigned> requests_{0};
};

// Answers with its own mark: at once for even requests, and for odd ones pended and
// completed from another thread, or, when the caller waits instead, cancelled.
class tMarkedDevice : public emu::iEmulatedDevice {
 public:
  explicit tMarkedDevice(char mark) : mark_(mark) {}
  DWORD control(emu::tIoRequest& request) override {
    if (++requests_ % 2 == 0) {
      *static_cast<char*>(request.output) = mark_;
      request.bytesReturned = 1;
      return ERROR_SUCCESS;
    }
    const emu::tPendingToken token = emu::pendRequest(request);
    std::thread([token, mark = mark_] {
      const DWORD delivered = emu::completePendingRequest(token, &mark, 1, 1, ERROR_SUCCESS);
      (void)delivered;  // ERROR_OPERATION_ABORTED when the cancel came first
    }).detach();
    return ERROR_IO_PENDING;
  }

 private:
  char mark_;
  std::atomic<unsigned> requests_{0};
};

class tConcurrencyTest : public tPlatformTest {
 protected:
  // No worker saw a failure and no handle was misused; then the last completers, which may
  // still be on their way, are waited for.
  static void expectCleanEnd(int failures) {
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(emu::handleMisuseCount(), 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (emu::pendingRequestCount() != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
};

// Threads on several devices at once, requests completing at once, late and cancelled:
// each request ends with its own device's answer or as cancelled, never another's.
TEST_F(tConcurrencyTest, requestsOnDifferentDevicesEndWithTheirOwnDevicesAnswers) {
  constexpr int kDevices = 4;
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  std::vector<std::unique_ptr<tMarkedDevice>> devices;
  std::vector<std::string> paths;
  for (int index = 0; index < kDevices; ++index) {
    devices.push_back(std::make_unique<tMarkedDevice>(static_cast<char>('a' + index)));
    paths.push_back(std::string(kDevicePath) + std::to_string(index));
    ASSERT_TRUE(emu::addDevice(kTestClass, paths.back().c_str(), *devices.back()));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kThreads; ++worker) {
    workers.emplace_back([&, worker] {
      const int device = worker % kDevices;
      for (int round = 0; round < kRounds; ++round) {
        HANDLE file = CreateFileA(paths[device].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        char output = 0;
        OVERLAPPED overlapped{};
        DWORD bytes = 0;
        BOOL done = DeviceIoControl(file, 1, nullptr, 0, &output, 1, &bytes, &overlapped);
        if (!done && GetLastError() == ERROR_IO_PENDING) {
          if (round % 3 == 0) CancelIoEx(file, &overlapped);
          done = GetOverlappedResult(file, &overlapped, &bytes, TRUE);
          if (!done && GetLastError() != ERROR_OPERATION_ABORTED) ++failures;
        } else if (!done) {
          ++failures;
        }
        if (done && (bytes != 1 || output != 'a' + device)) ++failures;
        if (!CloseHandle(file)) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();

  expectCleanEnd(failures);
}

TEST_F(tConcurrencyTest, platformStaysConsistentUnderConcurrentUse) {
  tMixedDevice device;
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, device));
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};

  std::vector<std::thread> workers;
  for (int worker = 0; worker < kThreads; ++worker) {
    workers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data)) ++failures;
        HANDLE file = CreateFileA(kDevicePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        char output[4];
        OVERLAPPED overlapped{};
        DWORD bytes = 0;
        if (!DeviceIoControl(file, 1, nullptr, 0, output, 4, &bytes, &overlapped)) {
          if (GetLastError() != ERROR_IO_PENDING) ++failures;
          if (round % 2 == 0) CancelIoEx(file, &overlapped);
          // Completed or cancelled, the request has ended once this returns.
          GetOverlappedResult(file, &overlapped, &bytes, TRUE);
          if (overlapped.Internal == STATUS_PENDING) ++failures;
        }
        if (!CloseHandle(file) || !SetupDiDestroyDeviceInfoList(set)) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();

  expectCleanEnd(failures);
}

// More threads than there are shards, the test's own among them: threads that share a
// shard count on a line apart from its owner's, so that no count is lost to a thread that counts
// without an atomic read-modify-write.
TEST_F(tConcurrencyTest, everyCallIsCountedWhenMoreThreadsThanShardsCount) {
  constexpr int kThreads = 40;
  constexpr int kCalls = 20000;
  const uint64_t before = emu::callCount(emu::eFunction::GetLastError);
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kThreads; ++worker) {
    workers.emplace_back([&] {
      GetLastError();  // takes the thread's shard before the others start counting
      while (!go.load()) std::this_thread::yield();
      for (int call = 0; call < kCalls; ++call) GetLastError();
    });
  }
  go = true;
  for (int call = 0; call < kCalls; ++call) GetLastError();
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(emu::callCount(emu::eFunction::GetLastError) - before,
            static_cast<uint64_t>(kThreads + 1) * (kCalls + 1) - 1);
}

}  // namespace
}  // namespace kqvexilbdu::test
