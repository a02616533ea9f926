// The one handle table: what a bad handle does to every function that takes one, kinds,
// generations and the open-handle count.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/win32/platformTest.h"
#include "win32/emulated/api/emulatedApi.h"

namespace kqvexilbdu::test {
namespace {

unsigned WINAPI returnAtOnce(void*) { return 0; }

// One function that takes a handle; `fails` calls it and tells whether it returned its
// failure value.
struct tHandleUser {
  std::string name;
  std::function<bool(HANDLE)> fails;
};

std::vector<tHandleUser> handleUsers() {
  return {
      {"CloseHandle", [](HANDLE h) { return CloseHandle(h) == FALSE; }},
      {"SetEvent", [](HANDLE h) { return SetEvent(h) == FALSE; }},
      {"ResetEvent", [](HANDLE h) { return ResetEvent(h) == FALSE; }},
      {"WaitForSingleObject", [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_FAILED; }},
      {"DeviceIoControl",
       [](HANDLE h) {
         DWORD bytes = 7;
         return DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &bytes, nullptr) == FALSE &&
                bytes == 0;
       }},
      {"ReadFile",
       [](HANDLE h) {
         char buffer[4];
         DWORD bytes = 7;
         return ReadFile(h, buffer, sizeof buffer, &bytes, nullptr) == FALSE && bytes == 0;
       }},
      {"WriteFile",
       [](HANDLE h) {
         DWORD bytes = 7;
         return WriteFile(h, "abc", 3, &bytes, nullptr) == FALSE && bytes == 0;
       }},
      {"CancelIoEx", [](HANDLE h) { return CancelIoEx(h, nullptr) == FALSE; }},
      {"GetOverlappedResult",
       [](HANDLE h) {
         OVERLAPPED overlapped{};
         DWORD bytes = 0;
         return GetOverlappedResult(h, &overlapped, &bytes, FALSE) == FALSE;
       }},
      {"SetupDiEnumDeviceInterfaces",
       [](HANDLE h) {
         SP_DEVICE_INTERFACE_DATA data{};
         data.cbSize = sizeof data;
         return SetupDiEnumDeviceInterfaces(h, nullptr, &kTestClass, 0, &data) == FALSE;
       }},
      {"SetupDiGetDeviceInterfaceDetailA",
       [](HANDLE h) {
         SP_DEVICE_INTERFACE_DATA data{};
         data.cbSize = sizeof data;
         DWORD required = 0;
         return SetupDiGetDeviceInterfaceDetailA(h, &data, nullptr, 0, &required, nullptr) ==
                    FALSE &&
                required == 0;
       }},
      {"SetupDiDestroyDeviceInfoList",
       [](HANDLE h) { return SetupDiDestroyDeviceInfoList(h) == FALSE; }},
  };
}

class tHandleTest : public tPlatformTest {
 protected:
  // Every function refuses `handle` as invalid and counts a misuse, except those in
  // `accepting` (which take that kind).
  void expectRefusedByAll(HANDLE handle, const std::vector<std::string>& accepting = {}) {
    for (const auto& user : handleUsers()) {
      if (std::find(accepting.begin(), accepting.end(), user.name) != accepting.end()) continue;
      SCOPED_TRACE(user.name);
      const size_t misusesBefore = emu::handleMisuseCount();
      SetLastError(ERROR_SUCCESS);
      EXPECT_TRUE(user.fails(handle));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
      EXPECT_EQ(emu::handleMisuseCount(), misusesBefore + 1);
    }
  }
};

TEST_F(tHandleTest, handlesThatNameNothingAreInvalidEverywhere) {
  HANDLE closedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(closedEvent, nullptr);
  ASSERT_TRUE(CloseHandle(closedEvent));
  // Device files and sets are also read without their slot's lock: closed, they are as
  // invalid there.
  tScriptedDevice device;
  HANDLE closedFile = openDevice(device);
  ASSERT_NE(closedFile, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(closedFile));
  HDEVINFO destroyedSet =
      SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(destroyedSet, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetupDiDestroyDeviceInfoList(destroyedSet));

  const HANDLE badHandles[] = {
      INVALID_HANDLE_VALUE,
      nullptr,
      reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x44)),  // looks like a real one
      closedEvent,
      closedFile,
      destroyedSet,
      // Ours in form, but with a slot number past the table.
      reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(closedEvent) | (0x3FFFFull << 2)),
  };
  for (HANDLE handle : badHandles) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
    expectRefusedByAll(handle);
  }
}

TEST_F(tHandleTest, handleOfAnotherKindIsInvalidWhereThatKindIsNotTaken) {
  tScriptedDevice device;
  HANDLE file = openDevice(device);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HDEVINFO set =
      SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);

  {
    SCOPED_TRACE("device file");
    expectRefusedByAll(file, {"CloseHandle", "DeviceIoControl", "ReadFile", "WriteFile",
                              "CancelIoEx", "GetOverlappedResult"});
  }
  {
    SCOPED_TRACE("event");
    expectRefusedByAll(event, {"CloseHandle", "SetEvent", "ResetEvent", "WaitForSingleObject"});
  }
  {
    // A device information set is SetupAPI's: CloseHandle does not free it.
    SCOPED_TRACE("device information set");
    expectRefusedByAll(set, {"SetupDiEnumDeviceInterfaces", "SetupDiGetDeviceInterfaceDetailA",
                             "SetupDiDestroyDeviceInfoList"});
  }
  EXPECT_EQ(device.requests, 0);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(tHandleTest, staleHandleFailsAfterItsSlotIsReused) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // takes the freed slot
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  EXPECT_FALSE(SetEvent(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(emu::handleMisuseCount(), 2u);

  EXPECT_TRUE(SetEvent(second));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(second));
}

// The same for the kinds that are read without their slot's lock, reused by their own
// kind: the stale value is refused and counted, the new one works.
TEST_F(tHandleTest, staleFileAndSetHandlesFailAfterTheirSlotsAreReusedByTheirKind) {
  tScriptedDevice device;
  HANDLE firstFile = openDevice(device);
  ASSERT_TRUE(CloseHandle(firstFile));
  HANDLE secondFile = CreateFileA(kDevicePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(secondFile, INVALID_HANDLE_VALUE);
  EXPECT_NE(secondFile, firstFile);
  constexpr DWORD kFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
  HDEVINFO firstSet = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kFlags);
  ASSERT_TRUE(SetupDiDestroyDeviceInfoList(firstSet));
  HDEVINFO secondSet = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kFlags);
  ASSERT_NE(secondSet, INVALID_HANDLE_VALUE);
  EXPECT_NE(secondSet, firstSet);

  DWORD bytes = 0;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_FALSE(DeviceIoControl(firstFile, 1, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(firstSet, nullptr, &kTestClass, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(emu::handleMisuseCount(), 2u);
  EXPECT_EQ(device.requests, 0);

  EXPECT_TRUE(DeviceIoControl(secondFile, 1, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(device.requests, 1);
  EXPECT_TRUE(SetupDiEnumDeviceInterfaces(secondSet, nullptr, &kTestClass, 0, &data));
  EXPECT_TRUE(CloseHandle(secondFile));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(secondSet));
}

TEST_F(tHandleTest, openHandleCountCountsEveryKindUntilClosed) {
  const size_t before = emu::openHandleCount();
  tScriptedDevice device;
  HANDLE file = openDevice(device);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HDEVINFO set =
      SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  auto thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, returnAtOnce, nullptr, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(emu::openHandleCount(), before + 4);

  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(emu::openHandleCount(), before + 4) << "an ended thread's handle stays open";
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(emu::openHandleCount(), before);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

TEST_F(tHandleTest, emulatedHandlesCarryATagThatRealHandlesLack) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(emu::isEmulatedHandle(event));
  EXPECT_FALSE(emu::isEmulatedHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(emu::isEmulatedHandle(nullptr));
  EXPECT_FALSE(emu::isEmulatedHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7C))));
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(tHandleTest, fullTableFailsCreationWithoutLosingHandles) {
  std::vector<HANDLE> events;
  for (;;) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) break;
    events.push_back(event);
    ASSERT_LT(events.size(), 100000u);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_SYSTEM_RESOURCES);
  EXPECT_EQ(SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(_beginthreadex(nullptr, 0, returnAtOnce, nullptr, 0, nullptr), 0u);
  for (HANDLE event : events) EXPECT_TRUE(CloseHandle(event));
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
