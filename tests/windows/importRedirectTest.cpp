// The import redirection on the stand-in DLL: the walk finds the slots the loader
// filled, rewritten slots carry the DLL's calls into the stubs and back out to the real
// functions, and the destructor leaves the DLL as the loader made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/windows/expectProjectVersion.h"
#include "tests/windows/importRedirect.h"
#include "tests/windows/standin/standin.h"
#include "tests/windows/stubPlatform.h"

namespace kqvexilbdu::test {
namespace {

// The board driver's interface class, of which a machine without the board has no
// interfaces.
constexpr GUID kBoardInterfaceClass = {
    0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}};

HMODULE standInModule() { return GetModuleHandleA("kqvyrbd_standin.dll"); }

std::map<std::string, void*> slotValues(HMODULE module) {
  std::map<std::string, void*> values;
  forEachImport(module, [&](const tImportSlot& slot) {
    if (slot.function != nullptr)
      values[std::string(slot.dll) + "!" + slot.function] = *slot.address;
  });
  return values;
}

TEST(ImportWalk, EverySlotHoldsWhatTheLoaderResolved) {
  HMODULE module = standInModule();
  ASSERT_NE(module, nullptr);
  std::vector<std::string> names;
  const bool isImage = forEachImport(module, [&](const tImportSlot& slot) {
    ASSERT_NE(slot.function, nullptr) << slot.dll << " by ordinal " << slot.ordinal;
    names.push_back(std::string(slot.dll) + "!" + slot.function);
    HMODULE exporter = GetModuleHandleA(slot.dll);
    ASSERT_NE(exporter, nullptr) << slot.dll;
    EXPECT_EQ(*slot.address, reinterpret_cast<void*>(GetProcAddress(exporter, slot.function)))
        << names.back();
  });
  EXPECT_TRUE(isImage);
  for (const char* expected : {"CreateFileA", "DeviceIoControl", "CloseHandle",
                               "SetupDiGetClassDevsA", "_beginthreadex", "_vsnprintf_s"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return name.ends_with(std::string("!") + expected);
    })) << expected;
  }
}

TEST(ImportWalk, RefusesWhatIsNotTheBaseOfALoadedImage) {
  alignas(4096) static BYTE fakeImage[4096] = {'M', 'Z'};
  const auto inside = reinterpret_cast<HMODULE>(reinterpret_cast<BYTE*>(standInModule()) + 0x1000);
  for (HMODULE module : {HMODULE{nullptr}, reinterpret_cast<HMODULE>(fakeImage), inside,
                         reinterpret_cast<HMODULE>(stub::kHandleTag)}) {
    unsigned visited = 0;
    EXPECT_FALSE(forEachImport(module, [&](const tImportSlot&) { ++visited; })) << module;
    EXPECT_EQ(visited, 0u);
    const tImportRedirect redirect(module, stub::redirectionTable());
    EXPECT_FALSE(redirect.ok());
    EXPECT_EQ(redirect.redirectedCount(), 0u);
  }
}

TEST(ImportWalk, DllNamesMatchWithoutRegardToCase) {
  EXPECT_TRUE(sameDllName("KERNEL32.dll", "kernel32.DLL"));
  EXPECT_TRUE(sameDllName("msvcrt.dll", "MSVCRT.DLL"));
  EXPECT_FALSE(sameDllName("kernel32.dll", "kernel32"));
  EXPECT_FALSE(sameDllName("kernel32.dll", "kernel64.dll"));
  EXPECT_FALSE(sameDllName("", "a"));
}

TEST(ImportRedirect, DestructorRestoresEverySlot) {
  const auto before = slotValues(standInModule());
  {
    const tImportRedirect redirect(standInModule(), stub::redirectionTable());
    ASSERT_TRUE(redirect.ok());
    EXPECT_EQ(redirect.redirectedCount(), stub::redirectionTable().size());
    EXPECT_TRUE(redirect.unmatched().empty());
    const auto during = slotValues(standInModule());
    size_t changed = 0;
    for (const auto& [name, value] : during) changed += before.at(name) != value ? 1 : 0;
    EXPECT_EQ(changed, redirect.redirectedCount());
  }
  EXPECT_EQ(slotValues(standInModule()), before);
}

BOOL WINAPI neverCalledGetExitCodeThread(HANDLE, LPDWORD) { return FALSE; }

TEST(ImportRedirect, ReportsRowsThatMatchNoImport) {
  void* replacement = replacementAddress(neverCalledGetExitCodeThread);
  void* original = nullptr;
  const tImportReplacement rows[] = {
      {"kernel32.dll", "NoSuchFunction", replacement},
      {"kernel33.dll", "CreateFileA", replacement},
      {"KERNEL32.DLL", "GetExitCodeThread", replacement, &original},
  };
  const auto before = slotValues(standInModule());
  {
    const tImportRedirect redirect(standInModule(), rows);
    EXPECT_TRUE(redirect.ok());
    EXPECT_EQ(redirect.redirectedCount(), 1u);
    EXPECT_EQ(redirect.unmatched(), (std::vector<std::string>{"kernel32.dll!NoSuchFunction",
                                                              "kernel33.dll!CreateFileA"}));
    EXPECT_EQ(original, before.at("KERNEL32.dll!GetExitCodeThread"));
    EXPECT_EQ(slotValues(standInModule()).at("KERNEL32.dll!GetExitCodeThread"), replacement);
  }
  EXPECT_EQ(slotValues(standInModule()), before);
}

// The stand-in with the stubs in its import table for the length of each test.
class RedirectedStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    stub::reset();
    ASSERT_TRUE(redirect_.ok());
    ASSERT_TRUE(redirect_.unmatched().empty());
  }
  void TearDown() override { stub::reset(); }

  tImportRedirect redirect_{standInModule(), stub::redirectionTable()};
};

TEST_F(RedirectedStandIn, DeviceRequestsLandInTheStubs) {
  const BYTE input[] = {1, 2, 3, 4, 5};
  BYTE output[8] = {};
  DWORD bytes = 0;
  EXPECT_EQ(standin_controlDevice(stub::kDevicePath, stub::kEchoRequest, input, sizeof(input),
                                  output, sizeof(output), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(bytes, sizeof(input));
  EXPECT_EQ(std::memcmp(output, "\5\4\3\2\1\0\0\0", sizeof(output)), 0);
  EXPECT_EQ(stub::counts().stubCalls, 3u);  // open, request, close
  EXPECT_EQ(stub::counts().passedOn, 0u);
}

// An error a stub sets with the real SetLastError is what the DLL's GetLastError reads.
TEST_F(RedirectedStandIn, StubErrorsReachTheDll) {
  struct tCase {
    const char* path;
    DWORD code;
    DWORD outputLength;
    DWORD expected;
  } cases[] = {
      {stub::kMissingPath, stub::kEchoRequest, 8, ERROR_FILE_NOT_FOUND},
      {stub::kDevicePath, stub::kFailingRequest, 8, ERROR_IO_DEVICE},
      {stub::kDevicePath, 0x80076008, 8, ERROR_INVALID_FUNCTION},
      {stub::kDevicePath, stub::kEchoRequest, 2, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const tCase& c : cases) {
    BYTE buffer[8] = {9, 9, 9};
    DWORD bytes = 0;
    EXPECT_EQ(standin_controlDevice(c.path, c.code, buffer, 3, buffer, c.outputLength, &bytes),
              c.expected)
        << c.path << " " << std::hex << c.code;
  }
  EXPECT_EQ(stub::counts().passedOn, 0u);
}

// What the system answers a device request on an ordinary file, asked directly.
DWORD systemAnswerOnFile(const char* path) {
  HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  BYTE buffer[4] = {};
  DWORD bytes = 0;
  const DWORD error =
      DeviceIoControl(file, stub::kEchoRequest, buffer, 4, buffer, 4, &bytes, nullptr)
          ? ERROR_SUCCESS
          : GetLastError();
  CloseHandle(file);
  return error;
}

TEST_F(RedirectedStandIn, RealHandlesPassThroughToTheSystem) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  ASSERT_NE(GetTempPathA(sizeof(directory), directory), 0u);
  ASSERT_NE(GetTempFileNameA(directory, "kqv", 0, path), 0u);
  const DWORD expected = systemAnswerOnFile(path);
  EXPECT_NE(expected, ERROR_SUCCESS);  // a file answers no device request

  BYTE buffer[4] = {};
  DWORD bytes = 0;
  EXPECT_EQ(standin_controlDevice(path, stub::kEchoRequest, buffer, 4, buffer, 4, &bytes),
            expected);
  EXPECT_EQ(stub::counts().stubCalls, 0u);
  EXPECT_EQ(stub::counts().passedOn, 3u);  // open, request, close
  EXPECT_EQ(stub::counts().realClosed, 1u);
  EXPECT_TRUE(DeleteFileA(path));
}

TEST_F(RedirectedStandIn, EnumerationLandsInTheStubs) {
  char path[64] = "unchanged";
  DWORD count = 99;
  EXPECT_EQ(standin_listInterfaces(&stub::kInterfaceClass, path, sizeof(path), &count),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(path, stub::kDevicePath);
  EXPECT_EQ(stub::counts().stubCalls, 5u);  // list, two enumerations, detail, destroy
  EXPECT_EQ(stub::counts().passedOn, 0u);

  // Too small a path buffer: the stand-in truncates, the stub answers the same.
  char shortPath[6] = {};
  EXPECT_EQ(standin_listInterfaces(&stub::kInterfaceClass, shortPath, sizeof(shortPath), &count),
            ERROR_SUCCESS);
  EXPECT_STREQ(shortPath, std::string(stub::kDevicePath).substr(0, 5).c_str());
}

// Also what a machine without the board shows the library: wine's SetupAPI lists no
// interface of the board's class and ends the list with ERROR_NO_MORE_ITEMS.
TEST_F(RedirectedStandIn, OtherClassesReachTheSystemSetupApi) {
  char path[64] = "unchanged";
  DWORD count = 99;
  EXPECT_EQ(standin_listInterfaces(&kBoardInterfaceClass, path, sizeof(path), &count),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(stub::counts().stubCalls, 0u);
  EXPECT_EQ(stub::counts().passedOn, 3u);  // list, one enumeration, destroy
}

// Threads, events and thread handles stay real; only thread starts are counted, and the
// thread and event handles close through the redirected CloseHandle.
TEST_F(RedirectedStandIn, ThreadsRunOnTheRealRuntime) {
  DWORD exitCode = 0;
  EXPECT_EQ(standin_runThread(7, &exitCode), ERROR_SUCCESS);
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(stub::counts().threadsBegun, 1u);
  EXPECT_EQ(stub::counts().realClosed, 2u);
}

TEST_F(RedirectedStandIn, DebuggerOutputIsCapturedAndTheFormatterIsBounded) {
  EXPECT_EQ(standin_traceValue("rin", 42), 9);
  EXPECT_EQ(stub::debugOutput(), "rin = 42\n");

  const std::string label(80, 'x');
  EXPECT_EQ(standin_traceValue(label.c_str(), 1), -1);  // truncated to the 64-byte line
  EXPECT_EQ(stub::debugOutput(), "rin = 42\n" + label.substr(0, 63));
}

TEST(StandIn, CarriesItsVersionResource) {
  const auto info = readVersionInfo(standInModule());
  ASSERT_TRUE(info.has_value());
  expectProjectVersion(*info);
  EXPECT_EQ(info->productName, "kqVyrBDu");
  EXPECT_EQ(info->fileDescription, "kqVyrBDu import redirection stand-in");
}

}  // namespace
}  // namespace kqvexilbdu::test
