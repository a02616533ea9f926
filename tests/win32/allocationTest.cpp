// The request path of the library (SetupAPI, CreateFileA, the requests, CloseHandle) makes
// no heap allocation, pending and cancelled requests included.
#include "tests/support/allocationCounter.h"
#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

class tAllocationTest : public tPlatformTest {
 protected:
  tScriptedDevice device_;
};

TEST_F(tAllocationTest, requestPathAllocatesNothing) {
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, device_));
  device_.setReply("abcd", 4);
  bool allSucceeded = true;
  uint64_t allocations = 0;
  {
    tAllocationCounter counter;
    HDEVINFO set =
        SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    allSucceeded &= SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data) != FALSE;
    union {
      SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
      char bytes[256];
    } path;
    path.detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    DWORD required = 0;
    allSucceeded &= SetupDiGetDeviceInterfaceDetailA(set, &data, &path.detail, sizeof path,
                                                     &required, nullptr) != FALSE;
    allSucceeded &= SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 1, &data) == FALSE;

    HANDLE file = CreateFileA(path.bytes + 4, GENERIC_READ | GENERIC_WRITE, 3, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    char output[8];
    DWORD bytes = 0;
    OVERLAPPED overlapped{};
    allSucceeded &= DeviceIoControl(file, 1, nullptr, 0, output, 8, &bytes, &overlapped) != FALSE;
    allSucceeded &= ReadFile(file, output, 8, &bytes, &overlapped) != FALSE;
    allSucceeded &= WriteFile(file, output, 8, &bytes, &overlapped) != FALSE;

    device_.mode = tScriptedDevice::eMode::kPend;
    allSucceeded &= DeviceIoControl(file, 1, nullptr, 0, output, 8, &bytes, &overlapped) == FALSE;
    allSucceeded &= emu::completePendingRequest(device_.token, "wxyz", 4, 4, 0) == ERROR_SUCCESS;
    allSucceeded &= GetOverlappedResult(file, &overlapped, &bytes, TRUE) != FALSE;
    allSucceeded &= DeviceIoControl(file, 1, nullptr, 0, output, 8, &bytes, &overlapped) == FALSE;
    allSucceeded &= CancelIoEx(file, &overlapped) != FALSE;
    allSucceeded &= GetOverlappedResult(file, &overlapped, &bytes, TRUE) == FALSE;

    allSucceeded &= CloseHandle(file) != FALSE;
    allSucceeded &= SetupDiDestroyDeviceInfoList(set) != FALSE;
    allocations = counter.allocations();
  }
  EXPECT_TRUE(allSucceeded);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
