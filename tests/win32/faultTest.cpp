// Call counting and fault injection.
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

constexpr DWORD kInjected = 0xE0001234u;  // no function fails with this by itself

unsigned WINAPI returnAtOnce(void*) { return 0; }

int formatInto(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = _vsnprintf_s(buffer, size, _TRUNCATE, format, arguments);
  va_end(arguments);
  return length;
}

class tFaultTest : public tPlatformTest {
 protected:
  tScriptedDevice device_;
};

TEST_F(tFaultTest, nthCallFailsAloneAndLaterCallsWork) {
  emu::injectFault(emu::eFunction::CreateEventA, 3, kInjected);
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetLastError(ERROR_SUCCESS);
  HANDLE third = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const DWORD thirdError = GetLastError();
  HANDLE fourth = CreateEventA(nullptr, TRUE, FALSE, nullptr);

  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(thirdError, kInjected);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(emu::callCount(emu::eFunction::CreateEventA), 4u) << "a failed call is counted";
  for (HANDLE event : {first, second, fourth}) CloseHandle(event);
}

TEST_F(tFaultTest, repeatFailsTheFollowingCallsToo) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  emu::injectFault(emu::eFunction::SetEvent, 2, kInjected, 2);
  std::vector<BOOL> results;
  for (int call = 0; call < 5; ++call) results.push_back(SetEvent(event));
  EXPECT_EQ(results, (std::vector<BOOL>{TRUE, FALSE, FALSE, FALSE, TRUE}));
  CloseHandle(event);
}

TEST_F(tFaultTest, clearFaultsAndResetPlatformDisarm) {
  emu::injectFault(emu::eFunction::CloseHandle, 1, kInjected);
  emu::clearFaults();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(event));

  emu::injectFault(emu::eFunction::CreateEventA, 1, kInjected);
  emu::resetPlatform();
  event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(event, nullptr);
  CloseHandle(event);
}

// Each function fails with its own failure value and does nothing else: the device is not
// reached, no handle is made or closed, nothing is written.
TEST_F(tFaultTest, faultedCallReturnsFailureValueAndDoesNothingElse) {
  HANDLE file = openDevice(device_);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);  // auto-reset, signalled
  HDEVINFO set =
      SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data));
  const size_t handlesBefore = emu::openHandleCount();

  using emu::eFunction;
  const std::vector<std::pair<eFunction, std::function<bool()>>> cases = {
      {eFunction::CreateFileA,
       [] {
         return CreateFileA(kDevicePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE;
       }},
      {eFunction::CloseHandle, [&] { return CloseHandle(event) == FALSE; }},
      {eFunction::DeviceIoControl,
       [&] {
         DWORD bytes = 7;
         return DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, nullptr) == FALSE &&
                bytes == 7;
       }},
      {eFunction::ReadFile,
       [&] {
         char buffer[4];
         return ReadFile(file, buffer, 4, nullptr, nullptr) == FALSE;
       }},
      {eFunction::WriteFile, [&] { return WriteFile(file, "a", 1, nullptr, nullptr) == FALSE; }},
      {eFunction::CancelIoEx, [&] { return CancelIoEx(file, nullptr) == FALSE; }},
      {eFunction::GetOverlappedResult,
       [&] {
         OVERLAPPED overlapped{};
         DWORD bytes = 0;
         return GetOverlappedResult(file, &overlapped, &bytes, TRUE) == FALSE;
       }},
      {eFunction::CreateEventA,
       [] { return CreateEventA(nullptr, TRUE, FALSE, nullptr) == nullptr; }},
      {eFunction::SetEvent, [&] { return SetEvent(event) == FALSE; }},
      {eFunction::ResetEvent, [&] { return ResetEvent(event) == FALSE; }},
      {eFunction::WaitForSingleObject,
       [&] { return WaitForSingleObject(event, 0) == WAIT_FAILED; }},
      {eFunction::SetupDiGetClassDevsA,
       [] {
         return SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE) ==
                INVALID_HANDLE_VALUE;
       }},
      {eFunction::SetupDiEnumDeviceInterfaces,
       [&] {
         SP_DEVICE_INTERFACE_DATA other{};
         other.cbSize = sizeof other;
         return SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &other) == FALSE &&
                other.Reserved == 0;
       }},
      {eFunction::SetupDiGetDeviceInterfaceDetailA,
       [&] {
         DWORD required = 0;
         return SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr) ==
                    FALSE &&
                required == 0;
       }},
      {eFunction::SetupDiDestroyDeviceInfoList,
       [&] { return SetupDiDestroyDeviceInfoList(set) == FALSE; }},
      {eFunction::_beginthreadex,
       [] { return _beginthreadex(nullptr, 0, returnAtOnce, nullptr, 0, nullptr) == 0; }},
  };
  // Also a fault without an error value fails the call: a system call may do that.
  for (const DWORD injected : {kInjected, DWORD{ERROR_SUCCESS}}) {
    for (const auto& [function, callFails] : cases) {
      SCOPED_TRACE(std::string(emu::functionName(function)) + " with " + std::to_string(injected));
      emu::injectFault(function, 1, injected);
      SetLastError(0xBAD);
      EXPECT_TRUE(callFails());
      EXPECT_EQ(GetLastError(), injected);
      EXPECT_EQ(emu::openHandleCount(), handlesBefore);
    }
  }
  EXPECT_EQ(device_.opens, 1) << "only the fixture's open reached the device";
  EXPECT_EQ(device_.requests, 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the event kept its signal";
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(tFaultTest, voidFunctionsOnlySetTheLastErrorAndBookkeepingTakesNoFaults) {
  emu::injectFault(emu::eFunction::GetLastError, 1, kInjected);
  emu::injectFault(emu::eFunction::SetLastError, 1, kInjected);
  SetLastError(77);
  EXPECT_EQ(GetLastError(), 77u);

  int heard = 0;
  emu::setDebugListener([](const char*, void* count) { ++*static_cast<int*>(count); }, &heard);
  emu::injectFault(emu::eFunction::OutputDebugStringA, 1, kInjected);
  OutputDebugStringA("dropped");
  EXPECT_EQ(GetLastError(), kInjected);
  OutputDebugStringA("heard");
  EXPECT_EQ(heard, 1);
  emu::setDebugListener(nullptr, nullptr);
}

TEST_F(tFaultTest, countsEveryCallAndSystemCallsLeaveTheBookkeepingOut) {
  emu::resetCallCounts();
  SetLastError(1);
  GetLastError();
  GetLastError();
  char buffer[8];
  formatInto(buffer, sizeof buffer, "%d", 5);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(event);
  CloseHandle(event);  // a failing call counts as well

  EXPECT_EQ(emu::callCount(emu::eFunction::GetLastError), 2u);
  EXPECT_EQ(emu::callCount(emu::eFunction::SetLastError), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::CreateEventA), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), 2u);
  EXPECT_EQ(emu::callCount(emu::eFunction::_vsnprintf_s), 1u);
  EXPECT_EQ(emu::systemCallCount(), 3u);

  emu::resetCallCounts();
  EXPECT_EQ(emu::systemCallCount(), 0u);
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), 0u);
}

TEST(tFunctionNames, nameEveryFunctionByItsWin32Name) {
  EXPECT_STREQ(emu::functionName(emu::eFunction::CreateFileA), "CreateFileA");
  EXPECT_STREQ(emu::functionName(emu::eFunction::_vsnprintf_s), "_vsnprintf_s");
  EXPECT_STREQ(emu::functionName(emu::eFunction::SetupDiGetDeviceInterfaceDetailA),
               "SetupDiGetDeviceInterfaceDetailA");
}

}  // namespace
}  // namespace kqvexilbdu::test
