// The shipped DLL with simulated boards behind its redirected imports: data moves between
// the caller's buffers and the board in place, as the driver moves it, and a buffer the
// process may not read or write is refused by the driver's probe, never a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/driver/driverStatus.h"
#include "include/kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/hardware/boardMap.h"
#include "sim/state/tSharedRecord.h"
#include "source/user/keyDigest.h"
#include "win32/emulated/devices/control.h"
#include "win32/win32.h"

namespace kqvexilbdu::emu::test {
namespace {

constexpr char kKey[] = "simulated board under wine";

std::vector<uint8_t> pattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<uint8_t>(index * 7 + (index >> 12));
  }
  return bytes;
}

// One page of the process with the protection a test gives it.
class tProtectedPage {
 public:
  explicit tProtectedPage(DWORD protection)
      : base_(static_cast<uint8_t*>(
            VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
    if (base_ == nullptr) return;
    std::memset(base_, 0x77, kSize);
    DWORD previous = 0;
    VirtualProtect(base_, kSize, protection, &previous);
  }
  ~tProtectedPage() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  tProtectedPage(const tProtectedPage&) = delete;
  tProtectedPage& operator=(const tProtectedPage&) = delete;

  static constexpr uint32_t kSize = 4096;
  uint8_t* base() const { return base_; }

 private:
  uint8_t* base_;
};

class SimulatedBoardOnTheDll : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPlatform();
    system_ = std::make_unique<tSimulatedSystem>(2, "", keyDigest(kKey));
  }
  void TearDown() override {
    system_.reset();
    EXPECT_EQ(openHandleCount(), 0u);
    EXPECT_EQ(handleMisuseCount(), 0u);
  }

  std::unique_ptr<tSimulatedSystem> system_;
};

TEST_F(SimulatedBoardOnTheDll, WritesAndReadsBackSdramByteForByte) {
  constexpr uint32_t kLength = 4 * 1024 * 1024;
  constexpr uint32_t kAddress = 3 * 1024 * 1024 + 5;
  const std::vector<uint8_t> written = pattern(kLength);
  ASSERT_EQ(kqVyrBD_writeSdram(2, kAddress, written.data(), kLength, kKey), 0);

  std::vector<uint8_t> read(kLength, 0);
  ASSERT_EQ(kqVyrBD_readSdram(2, kAddress, read.data(), kLength), 0);
  EXPECT_TRUE(read == written);
  EXPECT_EQ(system_->board(0).sdram().allocatedBytes(), 0u);
  EXPECT_GE(system_->board(1).sdram().allocatedBytes(), uint64_t{kLength});
}

TEST_F(SimulatedBoardOnTheDll, FindsBoardsAndKeepsTheirRegisters) {
  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(tSimulatedSystem::defaultSerialNumber(2), &rin), 0);
  EXPECT_EQ(rin, 2u);
  EXPECT_EQ(kqVyrBD_writeBar32(1, board::kRegScratchFirst, 0xC0FFEE, kKey), 0);
  EXPECT_EQ(kqVyrBD_writeBar32(1, board::kRegScratchFirst, 1, "another key"),
            kDriverStatusKeyRefused);
  uint32_t value = 0;
  EXPECT_EQ(kqVyrBD_readBar32(1, board::kRegScratchFirst, &value), 0);
  EXPECT_EQ(value, 0xC0FFEEu);
  EXPECT_EQ(kqVyrBD_readBar32(3, board::kRegScratchFirst, &value), KQVYRBD_STATUS_BOARD_NOT_FOUND);
}

// The probe is the system's (ReadProcessMemory, WriteProcessMemory): memory that is not
// accessible, or not writable for a read into it, fails the request with a status.
TEST_F(SimulatedBoardOnTheDll, BuffersTheProcessCannotUseAreRefused) {
  const std::vector<uint8_t> written = pattern(64);
  ASSERT_EQ(kqVyrBD_writeSdram(1, 0, written.data(), 64, kKey), 0);

  const tProtectedPage noAccess(PAGE_NOACCESS);
  const tProtectedPage readOnly(PAGE_READONLY);
  ASSERT_NE(noAccess.base(), nullptr);
  ASSERT_NE(readOnly.base(), nullptr);
  EXPECT_EQ(kqVyrBD_writeSdram(1, 0, noAccess.base(), 16, kKey), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(kqVyrBD_readSdram(1, 0, noAccess.base(), 16), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(kqVyrBD_readSdram(1, 0, readOnly.base(), 16), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(readOnly.base()[0], 0x77);
  // Code may be read, as any readable memory, but never written.
  auto* code = reinterpret_cast<uint8_t*>(&kqVyrBD_readSdram);
  const uint8_t firstByte = code[0];
  EXPECT_EQ(kqVyrBD_readSdram(1, 0, code, 16), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(code[0], firstByte);

  // A buffer running from a writable page into one that is not is refused whole.
  auto* straddling = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, 2 * tProtectedPage::kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(straddling, nullptr);
  DWORD previous = 0;
  ASSERT_TRUE(VirtualProtect(straddling + tProtectedPage::kSize, tProtectedPage::kSize,
                             PAGE_READONLY, &previous));
  EXPECT_EQ(kqVyrBD_readSdram(1, 0, straddling + tProtectedPage::kSize - 8, 16),
            kDriverStatusBufferNotAccessible);
  EXPECT_TRUE(VirtualFree(straddling, 0, MEM_RELEASE));

  std::vector<uint8_t> read(64, 0);
  ASSERT_EQ(kqVyrBD_readSdram(1, 0, read.data(), 64), 0);
  EXPECT_TRUE(read == written);  // nothing the refused requests could have changed
}

// Boards of `directory` are refused with a message holding `expected`.
void expectRefused(const std::filesystem::path& directory, const std::string& expected) {
  try {
    const tSimulatedSystem refused(2, directory.string(), keyDigest(kKey));
    ADD_FAILURE() << "the boards were made";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
  }
}

// The state directory on Windows: memory files mapped with CreateFileMapping, the small
// state renamed into place and shared live through the board's record and named mutex.
TEST_F(SimulatedBoardOnTheDll, AStateDirectoryKeepsTheBoardsAndSharesThemLive) {
  system_.reset();
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("kqvyrbd-wine-state-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(directory);
  const std::vector<uint8_t> written = pattern(200'000);
  {
    tSimulatedSystem first(2, directory.string(), keyDigest(kKey));
    ASSERT_EQ(kqVyrBD_writeSdram(2, 70'000, written.data(), uint32_t(written.size()), kKey), 0);
    ASSERT_EQ(kqVyrBD_writeBar32(2, board::kRegScratchFirst, 0xBEEF, kKey), 0);
    // A second process's view: the same folder opened beside the first, unregistered.
    tSimulatedBoard beside(tBoardIdentity{2, 0}, keyDigest(kKey), "unregistered");
    std::string error;
    tStateFolder folder;
    ASSERT_TRUE(tStateFolder::open(directory.string(), false, folder, error)) << error;
    ASSERT_TRUE(beside.keepIn(folder, "board2", &error)) << error;
    EXPECT_EQ(beside.readRegister(board::kRegScratchFirst), 0xBEEFu);
    std::vector<uint8_t> seen(written.size(), 0);
    beside.sdram().read(70'000, seen.data(), seen.size());
    EXPECT_TRUE(seen == written);
  }
  {
    tSimulatedSystem again(2, directory.string(), keyDigest("another key"));
    std::vector<uint8_t> read(written.size(), 0);
    ASSERT_EQ(kqVyrBD_readSdram(2, 70'000, read.data(), uint32_t(read.size())), 0);
    EXPECT_TRUE(read == written);
    uint32_t value = 0;
    EXPECT_EQ(kqVyrBD_readBar32(2, board::kRegScratchFirst, &value), 0);
    EXPECT_EQ(value, 0xBEEFu);
  }
  // A memory file with a second name is refused with its path, as on POSIX.
  const auto memory = directory / "board2" / "sdram.memory";
  ASSERT_TRUE(CreateHardLinkW((directory / "second-name").wstring().c_str(),
                              memory.wstring().c_str(), nullptr));
  expectRefused(directory, "sdram.memory: a file with 2 hard links");
  std::filesystem::remove(directory / "second-name");
  // A record made by a POSIX process (its lock a mutex in the record, which this
  // process would not take) is refused and left.
  const auto record = directory / "board2" / "board.shared";
  {
    std::fstream file(record, std::ios::in | std::ios::out | std::ios::binary);
    const uint32_t posixLock = 1;
    file.seekp(tSharedRecord::kLockKindOffset);
    file.write(reinterpret_cast<const char*>(&posixLock), sizeof posixLock);
  }
  expectRefused(directory, "board.shared: a shared board record locked with a POSIX");
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

// Processes on one state directory: this program started again as a child (the variable
// names its work), which uses the boards while the parent holds them.
constexpr wchar_t kChildWork[] = L"KQVYRBD_TEST_SHARED_WORK";
constexpr uint32_t kChildValue = 0xC41D;
constexpr uint32_t kParentValue = 0x9A7E;

std::filesystem::path sharedDirectory() {
  return std::filesystem::temp_directory_path() /
         ("kqvyrbd-wine-shared-" + std::to_string(GetCurrentProcessId()));
}

// Starts this program with `work` for its child test in `directory`; the process handle, or
// null.
HANDLE startChild(const wchar_t* work, const std::filesystem::path& directory) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_filter=SimulatedBoardOnTheDll.ChildOfTheSharedDirectory";
  SetEnvironmentVariableW(kChildWork, work);
  SetEnvironmentVariableW(L"KQVYRBD_TEST_SHARED_DIR", directory.wstring().c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const bool made = CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &started) != 0;
  SetEnvironmentVariableW(kChildWork, nullptr);
  if (!made) return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

// The child's exit code, or -1 when it did not end within the limit (it is then ended).
int endOf(HANDLE child) {
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(child, 60'000) != WAIT_OBJECT_0) {
    TerminateProcess(child, 99);
    WaitForSingleObject(child, 10'000);
  } else {
    GetExitCodeProcess(child, &code);
  }
  CloseHandle(child);
  return static_cast<int>(code);
}

// The child's side: "write" stores kChildValue, "check" expects kParentValue, "hammer"
// writes SDRAM until it is ended.
TEST_F(SimulatedBoardOnTheDll, ChildOfTheSharedDirectory) {
  wchar_t work[16] = {};
  if (GetEnvironmentVariableW(kChildWork, work, 16) == 0) GTEST_SKIP() << "run by its parent";
  wchar_t directory[MAX_PATH] = {};
  GetEnvironmentVariableW(L"KQVYRBD_TEST_SHARED_DIR", directory, MAX_PATH);
  system_.reset();
  const tSimulatedSystem shared(1, std::filesystem::path(directory).string(), keyDigest(kKey));
  const std::wstring what = work;
  if (what == L"write") {
    ASSERT_EQ(kqVyrBD_writeBar32(1, board::kRegScratchFirst, kChildValue, kKey), 0);
  } else if (what == L"check") {
    uint32_t value = 0;
    ASSERT_EQ(kqVyrBD_readBar32(1, board::kRegScratchFirst + 4, &value), 0);
    EXPECT_EQ(value, kParentValue);
  } else {
    const std::vector<uint8_t> bytes = pattern(4 << 20);
    for (;;) kqVyrBD_writeSdram(1, 0, bytes.data(), uint32_t(bytes.size()), kKey);
  }
}

// Under wine as on Linux: the parent keeps its boards while children use them, each sees
// the other's writes, and children ended in the middle of SDRAM writes (their lock left
// abandoned) hold up no request of the parent.
TEST_F(SimulatedBoardOnTheDll, ProcessesShareAStateDirectoryLive) {
  system_.reset();
  const std::filesystem::path directory = sharedDirectory();
  std::filesystem::remove_all(directory);
  {
    const tSimulatedSystem parent(1, directory.string(), keyDigest(kKey));
    HANDLE writer = startChild(L"write", directory);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(endOf(writer), 0);
    uint32_t value = 0;
    EXPECT_EQ(kqVyrBD_readBar32(1, board::kRegScratchFirst, &value), 0);
    EXPECT_EQ(value, kChildValue);
    ASSERT_EQ(kqVyrBD_writeBar32(1, board::kRegScratchFirst + 4, kParentValue, kKey), 0);
    HANDLE checker = startChild(L"check", directory);
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(endOf(checker), 0);

    for (int round = 0; round < 3; ++round) {
      HANDLE hammer = startChild(L"hammer", directory);
      ASSERT_NE(hammer, nullptr);
      Sleep(500 + 37 * round);  // well inside its writes
      TerminateProcess(hammer, 9);
      WaitForSingleObject(hammer, 10'000);
      CloseHandle(hammer);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(kqVyrBD_readBar32(1, board::kRegScratchFirst, &value), 0);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(value, kChildValue);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
