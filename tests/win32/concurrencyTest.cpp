// Many threads using the platform at once: enumeration, opens, requests that complete,
// pend and are cancelled, and closes. Run under ThreadSanitizer with the threads label.
#include <atomic>
#include <chrono>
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

class tConcurrencyTest : public tPlatformTest {};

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

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
  // The last completers may still be on their way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (emu::pendingRequestCount() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

}  // namespace
}  // namespace kqvexilbdu::test
