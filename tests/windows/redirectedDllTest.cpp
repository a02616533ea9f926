// The redirection of the shipped DLL's imports, called through the DLL's own slots: what
// is the emulation's lands there, what is the system's passes through to it counted, and
// the DLL's heap calls reach the allocation counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "include/kqVyrBDu.h"
#include "tests/support/allocationCounter.h"
#include "tests/windows/importRedirect.h"
#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/devices/control.h"
#include "win32/win32.h"

namespace kqvexilbdu::test {
namespace {

constexpr GUID kBoardClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};
constexpr GUID kOtherClass = {
    0x0B57A1E0, 0x51D4, 0x4E7B, {0x9A, 0x51, 0x2C, 0x11, 0x7D, 0x3E, 0x60, 0x01}};

// What the DLL calls when it calls `function`: the address in its import slot.
template <typename tFunction>
tFunction* dllImport(std::string_view function) {
  void* address = nullptr;
  forEachImport(GetModuleHandleA("kqVyrBDu.dll"), [&](const tImportSlot& slot) {
    if (slot.function != nullptr && function == slot.function) address = *slot.address;
  });
  return reinterpret_cast<tFunction*>(address);
}

class RedirectedDll : public ::testing::Test {
 protected:
  void SetUp() override { emu::resetPlatform(); }
  void TearDown() override {
    EXPECT_EQ(emu::openHandleCount(), 0u);
    emu::resetPlatform();
  }

  decltype(::CloseHandle)* closeHandle_ = dllImport<decltype(::CloseHandle)>("CloseHandle");
  decltype(::CreateEventA)* createEvent_ = dllImport<decltype(::CreateEventA)>("CreateEventA");
  decltype(::SetEvent)* setEvent_ = dllImport<decltype(::SetEvent)>("SetEvent");
  decltype(::WaitForSingleObject)* wait_ =
      dllImport<decltype(::WaitForSingleObject)>("WaitForSingleObject");
};

// The emulation sees the DLL's search for boards, and finding none is its answer.
TEST_F(RedirectedDll, TheDllsCallsLandInTheEmulation) {
  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(1, &rin), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(emu::callCount(emu::eFunction::SetupDiGetClassDevsA), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::SetupDiEnumDeviceInterfaces), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::SetupDiDestroyDeviceInfoList), 1u);
}

TEST_F(RedirectedDll, TheLastErrorIsTheSystemsAndItsReadsAreCounted) {
  auto* getLastError = dllImport<decltype(::GetLastError)>("GetLastError");
  ASSERT_NE(getLastError, nullptr);
  SetLastError(ERROR_BUSY);
  EXPECT_EQ(getLastError(), ERROR_BUSY);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);  // the read changed nothing
  emu::injectFault(emu::eFunction::CloseHandle, 1, ERROR_ACCESS_DENIED);  // counting locks now
  SetLastError(ERROR_NOT_READY);
  EXPECT_EQ(getLastError(), ERROR_NOT_READY);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(emu::callCount(emu::eFunction::GetLastError), 2u);
}

TEST_F(RedirectedDll, UnnamedEventsAreEmulatedAndNamedOnesReal) {
  const HANDLE emulated = createEvent_(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(emu::isEmulatedHandle(emulated));
  EXPECT_EQ(wait_(emulated, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(setEvent_(emulated));
  EXPECT_EQ(wait_(emulated, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(closeHandle_(emulated));

  const HANDLE real = createEvent_(nullptr, TRUE, TRUE, "kqvyrbd-redirected-dll-test");
  ASSERT_NE(real, nullptr);
  EXPECT_FALSE(emu::isEmulatedHandle(real));
  EXPECT_EQ(WaitForSingleObject(real, 0), WAIT_OBJECT_0);  // the system knows it
  EXPECT_TRUE(closeHandle_(real));
  EXPECT_EQ(emu::callCount(emu::eFunction::CreateEventA), 2u);
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), 2u);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);
}

// Calls on real handles go to the system, counted, and fail where a fault is injected.
TEST_F(RedirectedDll, RealHandlesPassThroughCountedAndTakeFaults) {
  const HANDLE real = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_TRUE(setEvent_(real));
  EXPECT_EQ(WaitForSingleObject(real, 0), WAIT_OBJECT_0);
  EXPECT_EQ(wait_(real, 0), WAIT_OBJECT_0);

  emu::injectFault(emu::eFunction::CloseHandle, 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(closeHandle_(real));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(closeHandle_(real));
  EXPECT_EQ(emu::callCount(emu::eFunction::SetEvent), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::WaitForSingleObject), 1u);
  EXPECT_EQ(emu::callCount(emu::eFunction::CloseHandle), 2u);
  EXPECT_EQ(emu::handleMisuseCount(), 0u);  // not the emulation's handles
}

TEST_F(RedirectedDll, DeviceInterfacePathsAreEmulatedAndFilesReal) {
  auto* createFile = dllImport<decltype(::CreateFileA)>("CreateFileA");
  ASSERT_NE(createFile, nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(
      createFile(R"(\\?\root#kqvexilbd#0000)", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);  // no such emulated device

  char directory[MAX_PATH];
  char path[MAX_PATH];
  ASSERT_NE(GetTempPathA(sizeof(directory), directory), 0u);
  ASSERT_NE(GetTempFileNameA(directory, "kqv", 0, path), 0u);
  const HANDLE file = createFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(emu::isEmulatedHandle(file));
  EXPECT_TRUE(closeHandle_(file));
  EXPECT_TRUE(DeleteFileA(path));
  EXPECT_EQ(emu::callCount(emu::eFunction::CreateFileA), 2u);
}

TEST_F(RedirectedDll, TheBoardsInterfaceClassIsEmulatedAndOthersReal) {
  auto* getClassDevs = dllImport<decltype(::SetupDiGetClassDevsA)>("SetupDiGetClassDevsA");
  auto* destroyList =
      dllImport<decltype(::SetupDiDestroyDeviceInfoList)>("SetupDiDestroyDeviceInfoList");
  ASSERT_NE(getClassDevs, nullptr);
  ASSERT_NE(destroyList, nullptr);
  constexpr DWORD kFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
  for (const GUID* interfaceClass : {&kBoardClass, &kOtherClass}) {
    const HDEVINFO set = getClassDevs(interfaceClass, nullptr, nullptr, kFlags);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    EXPECT_EQ(emu::isEmulatedHandle(set), interfaceClass == &kBoardClass);
    EXPECT_TRUE(destroyList(set));
  }
  EXPECT_EQ(emu::callCount(emu::eFunction::SetupDiGetClassDevsA), 2u);
  EXPECT_EQ(emu::callCount(emu::eFunction::SetupDiDestroyDeviceInfoList), 2u);
}

unsigned __stdcall threadBody(void* argument) { return *static_cast<unsigned*>(argument) + 1; }

TEST_F(RedirectedDll, ThreadsAreRealAndCounted) {
  auto* beginThread = dllImport<decltype(::_beginthreadex)>("_beginthreadex");
  ASSERT_NE(beginThread, nullptr);
  unsigned argument = 41;
  const auto thread =
      reinterpret_cast<HANDLE>(beginThread(nullptr, 0, threadBody, &argument, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(emu::isEmulatedHandle(thread));
  EXPECT_EQ(wait_(thread, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_TRUE(closeHandle_(thread));

  emu::injectFault(emu::eFunction::_beginthreadex, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(beginThread(nullptr, 0, threadBody, &argument, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(emu::callCount(emu::eFunction::_beginthreadex), 2u);
}

TEST_F(RedirectedDll, HeapCallsThroughItsSlotsAreCountedOnTheirThread) {
  auto* allocateZeroed = dllImport<decltype(std::calloc)>("calloc");
  auto* reallocate = dllImport<decltype(std::realloc)>("realloc");
  ASSERT_NE(allocateZeroed, nullptr);
  ASSERT_NE(reallocate, nullptr);
  const tAllocationCounter allocations;
  void* memory = allocateZeroed(4, 8);
  ASSERT_NE(memory, nullptr);
  memory = reallocate(memory, 64);
  ASSERT_NE(memory, nullptr);
  std::free(memory);
  EXPECT_EQ(allocations.allocations(), 2u);
}

}  // namespace
}  // namespace kqvexilbdu::test
