// A state directory in the hands of an unlucky user or of another one: links planted in
// it, a full disk, immutable and read-only files, a deleted lock, a careless umask, a map
// change cut short. Nothing outside the directory is touched, a change that cannot be kept
// is refused and leaves the state as it was, and what can be read is read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "base/text/shownText.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "tests/sim/rootFileSystem.h"
#include "tests/sim/simRequest.h"
#include "tests/sim/stateDirectoryTest.h"
#include "tests/sim/stateSnapshot.h"

namespace kqvexilbdu::emu::test {
namespace {

namespace fs = std::filesystem;
using namespace board;

class SimStateSafety : public tStateDirectoryTest {
 protected:
  SimStateSafety() : tStateDirectoryTest("kqvyrbd-sim-safety-") {}

  // A board kept in the directory with a page of SDRAM and a scratch register written.
  void makeBoard(const fs::path& where) {
    tSimulatedSystem system(1, where.string(), kTestKeyDigest);
    const tDeviceHandle device(system.board(0).path());
    ASSERT_EQ(writeSdram(device, 0, kOld), kDriverStatusSuccess);
    ASSERT_EQ(writeScratch(device, kOldScratch), kDriverStatusSuccess);
  }
  static int32_t writeSdram(const tDeviceHandle& device, uint32_t address, uint8_t fill) {
    const std::vector<uint8_t> data(tSparseMemory::kPageSize, fill);
    return device.status(kWriteSdramRequestCode,
                         tWriteSdramInput{address, 0, addressOf(data.data()), uint32_t(data.size()),
                                          kTestKeyDigest, 0, 0});
  }
  static int32_t writeScratch(const tDeviceHandle& device, uint32_t value) {
    return device.status(kWriteBar32RequestCode,
                         tWriteBar32Input{kRegScratchFirst, value, kTestKeyDigest, 0});
  }
  static constexpr uint8_t kOld = 0x5A;
  static constexpr uint32_t kOldScratch = 0x01D;
  static constexpr uint32_t kNewPage = 7 * tSparseMemory::kPageSize;
};

struct tOutsideFile {
  std::string bytes;
  int64_t modified;
  bool operator==(const tOutsideFile&) const = default;
};

// The first `count` bytes of a (large) file.
std::string leadingBytes(const fs::path& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

tOutsideFile outsideFile(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return {"(missing)", 0};
  return {contentsOf(path), status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// Each file a state directory gets, with a link planted in its place pointing at a file
// outside (one of ours, one of another user, or none): the file outside is never written,
// made or truncated. A temporary name is cleared and the board works; a link where the
// state's own file stands is refused.
TEST_F(SimStateSafety, LinksPlantedInTheDirectoryAreNeverFollowed) {
  struct tPlace {
    const char* link;          // relative to the state directory
    const char* missingFirst;  // a file removed so that the program makes the linked one
    bool refused;              // the state is refused (the link stands for a state file)
  };
  const tPlace places[] = {
      {"board1/board.txt.new", nullptr, false},
      {"board1/sdram.memory.new", "board1/sdram.memory", false},
      {"board1/flash.memory.new", "board1/flash.memory", false},
      {".kqvyrbd.lock", nullptr, false},
      {"board2.new", nullptr, false},
      {"board1/board.txt", "board1/board.txt", true},
      {"board1/sdram.memory", "board1/sdram.memory", true},
      {"board1", "board1", true},
  };
  enum class eTarget { kOurs, kOtherUsers, kDangling };
  const fs::path outside = directory_.string() + "-outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  for (const tPlace& place : places) {
    for (const eTarget target : {eTarget::kOurs, eTarget::kOtherUsers, eTarget::kDangling}) {
      SCOPED_TRACE(std::string(place.link) + " -> target " + std::to_string(int(target)));
      resetPlatform();
      fs::remove_all(directory_);
      makeBoard(directory_);
      const fs::path aim = outside / "target";
      fs::remove_all(aim);
      if (target != eTarget::kDangling) {
        std::ofstream(aim) << "not the simulation's to write";
        fs::permissions(aim, fs::perms::owner_read | fs::perms::owner_write);
        if (target == eTarget::kOtherUsers && ::geteuid() == 0) {
          ASSERT_EQ(::chown(aim.c_str(), 65534, 65534), 0);
        }
      }
      if (place.missingFirst != nullptr) fs::remove_all(directory_ / place.missingFirst);
      fs::create_symlink(aim, directory_ / place.link);
      const tOutsideFile before = outsideFile(aim);
      try {
        tSimulatedSystem system(2, directory(), kTestKeyDigest);
        EXPECT_FALSE(place.refused) << "a link where a state file stands was accepted";
        const tDeviceHandle device(system.board(0).path());
        EXPECT_EQ(writeScratch(device, 0xAB), kDriverStatusSuccess);
        EXPECT_EQ(writeSdram(device, kNewPage, 1), kDriverStatusSuccess);
      } catch (const std::runtime_error& error) {
        EXPECT_TRUE(place.refused) << error.what();
      }
      EXPECT_EQ(outsideFile(aim), before);
    }
  }
  fs::remove_all(outside);
}

// A board made by this program keeps the files it was made with, under the names they
// have once its folder is in place: what it stores is there for the next program, and a
// page that finds the disk full names the board's own file.
TEST_F(SimStateSafety, ABoardJustMadeKeepsItsFilesUnderTheirOwnNames) {
  const fs::path mount = directory_ / "disk";
  const tSmallTmpfs disk(mount, 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << kNeedsRoot;
  const fs::path where = mount / "boards";
  {
    tSimulatedSystem system(1, where.string(), kTestKeyDigest);
    const tDeviceHandle device(system.board(0).path());
    ASSERT_EQ(writeSdram(device, 0, 0x5C), kDriverStatusSuccess);
    disk.fill();
    EXPECT_EQ(writeSdram(device, kNewPage, 0xEE), kDriverStatusStorageFault);
    const std::string problem = system.board(0).storageProblem();
    EXPECT_NE(problem.find("cannot write " + (where / "board1/sdram.memory").string()),
              std::string::npos)
        << problem;
    EXPECT_EQ(problem.find(".new"), std::string::npos) << problem;
    disk.makeRoom();
  }
  resetPlatform();
  tSimulatedSystem later(1, where.string(), kTestKeyDigest);
  uint8_t byte = 0;
  later.board(0).sdram().read(0, &byte, 1);
  EXPECT_EQ(byte, 0x5C);
}

// A register write is kept once the board's shared record holds it, whatever becomes of
// board.txt (the disk full, board.txt or the board's folder immutable): it succeeds, the
// stale board.txt is left as it was, and the next program sees the change. A change that
// needs storage (a new SDRAM page) fails with the storage status and its reason, and the
// next program finds the memory as it was.
TEST_F(SimStateSafety, ARegisterChangeIsKeptInTheRecordWhereBoardTxtCannotBeWritten) {
  struct tFailure {
    const char* what;
    const char* memoryReason;  // why a new SDRAM page fails; null: it does not
    std::function<bool(const tSmallTmpfs&, const fs::path&)> make;
    std::function<void(const tSmallTmpfs&, const fs::path&)> undo;
  };
  const tFailure failures[] = {
      {"disk full", "no space left on the device holding",
       [](const tSmallTmpfs& disk, const fs::path&) { return disk.fill(), true; },
       [](const tSmallTmpfs& disk, const fs::path&) { disk.makeRoom(); }},
      {"board.txt immutable", nullptr,
       [](const tSmallTmpfs&, const fs::path& where) {
         return setImmutable(where / "board1/board.txt", true);
       },
       [](const tSmallTmpfs&, const fs::path& where) {
         setImmutable(where / "board1/board.txt", false);
       }},
      {"board folder immutable", "protected from changes",
       [](const tSmallTmpfs&, const fs::path& where) {
         return setImmutable(where / "board1", true) &&
                setImmutable(where / "board1/sdram.memory", true);
       },
       [](const tSmallTmpfs&, const fs::path& where) {
         setImmutable(where / "board1/sdram.memory", false);
         setImmutable(where / "board1", false);
       }},
  };
  constexpr uint32_t kNewScratch = 0xC4A;
  const fs::path mount = directory_ / "disk";
  for (const tFailure& failure : failures) {
    SCOPED_TRACE(failure.what);
    const tSmallTmpfs disk(mount, 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << kNeedsRoot;
    const fs::path where = mount / "boards";
    resetPlatform();
    makeBoard(where);
    const std::string oldText = contentsOf(where / "board1/board.txt");
    ASSERT_TRUE(failure.make(disk, where)) << "cannot set the failure up";
    {
      tSimulatedSystem system(1, where.string(), kTestKeyDigest);
      const tDeviceHandle device(system.board(0).path());
      EXPECT_EQ(writeScratch(device, kNewScratch), kDriverStatusSuccess);
      EXPECT_EQ(system.board(0).storageProblem(), "");
      const bool memoryFails = failure.memoryReason != nullptr;
      EXPECT_EQ(writeSdram(device, kNewPage, 0xEE),
                memoryFails ? kDriverStatusStorageFault : kDriverStatusSuccess);
      if (memoryFails) {
        EXPECT_NE(system.board(0).storageProblem().find(failure.memoryReason), std::string::npos)
            << system.board(0).storageProblem();
      }
      // Letting go of the board cannot bring board.txt up to date: no failure, the record
      // holds the state.
      std::string error;
      EXPECT_TRUE(system.save(&error)) << error;
    }
    EXPECT_EQ(contentsOf(where / "board1/board.txt"), oldText);
    resetPlatform();
    {
      tSimulatedSystem later(1, where.string(), kTestKeyDigest);
      tSimulatedBoard& board = later.board(0);
      EXPECT_EQ(board.readRegister(kRegScratchFirst), kNewScratch);
      uint8_t bytes[2] = {};
      board.sdram().read(0, &bytes[0], 1);
      board.sdram().read(kNewPage, &bytes[1], 1);
      EXPECT_EQ(bytes[0], kOld);
      EXPECT_EQ(bytes[1], failure.memoryReason != nullptr ? 0 : 0xEE);
    }
    failure.undo(disk, where);
  }
}

// A new state directory on a full disk is refused with the reason and leaves no board, not
// even half a one, behind.
TEST_F(SimStateSafety, ABoardThatCannotBeMadeLeavesNothing) {
  const tSmallTmpfs disk(directory_ / "disk", 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << kNeedsRoot;
  const fs::path where = directory_ / "disk" / "boards";
  fs::create_directories(where);
  disk.fill();
  try {
    tSimulatedSystem system(1, where.string(), kTestKeyDigest);
    ADD_FAILURE() << "a board was made on a full disk";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("no space left on the device holding"),
              std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(fs::is_empty(where));
  disk.makeRoom();
  const tSimulatedSystem made(1, where.string(), kTestKeyDigest);
  EXPECT_EQ(made.boardCount(), 1u);
}

// A state on a read-only file system (root: a tmpfs remounted read-only; others: files and
// folders without write permission) is read as it stands; a change fails with the reason.
TEST_F(SimStateSafety, AReadOnlyStateCanBeReadAndRefusesChanges) {
  const tSmallTmpfs disk(directory_ / "disk", 4 * 1024 * 1024);
  const fs::path where = disk.mounted() ? directory_ / "disk" / "boards" : directory_;
  makeBoard(where);
  const auto before = snapshotOf(where);
  if (disk.mounted()) {
    ASSERT_TRUE(disk.remountReadOnly());
  } else {
    for (const char* name : {"board1/board.txt", "board1/sdram.memory", "board1/flash.memory"}) {
      fs::permissions(where / name, fs::perms::owner_read | fs::perms::group_read);
    }
    fs::permissions(where / "board1", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(where, fs::perms::owner_read | fs::perms::owner_exec);
  }
  resetPlatform();
  {
    tSimulatedSystem system(1, where.string(), kWrongKeyDigest);
    tSimulatedBoard& board = system.board(0);
    const tDeviceHandle device(board.path());
    EXPECT_EQ(board.keyDigest(), kTestKeyDigest);
    std::vector<uint8_t> back(100);
    ASSERT_EQ(
        device.status(kReadSdramRequestCode, tReadSdramInput{0, 0, addressOf(back.data()), 100, 0}),
        kDriverStatusSuccess);
    EXPECT_EQ(back, std::vector<uint8_t>(100, kOld));
    EXPECT_EQ(board.readRegister(kRegScratchFirst), kOldScratch);
    EXPECT_EQ(writeSdram(device, 0, 1), kDriverStatusStorageFault);
    EXPECT_EQ(writeSdram(device, kNewPage, 1), kDriverStatusStorageFault);
    EXPECT_EQ(
        device.status(kClearFlashRequestCode, tClearFlashInput{0, 0, 0, 1, {}, kTestKeyDigest, 0}),
        kDriverStatusStorageFault);
    EXPECT_EQ(writeScratch(device, 2), kDriverStatusStorageFault);
    EXPECT_FALSE(board.storageProblem().empty());
  }
  if (!disk.mounted()) {
    fs::permissions(where, fs::perms::owner_all);
    fs::permissions(where / "board1", fs::perms::owner_all);
  }
  EXPECT_EQ(snapshotOf(where), before);
}

// Whatever the umask, nothing the state directory gets is writable by group or world.
TEST_F(SimStateSafety, FilesAreMadeWithoutGroupOrWorldWriteWhateverTheUmask) {
  const mode_t former = ::umask(0);
  {
    tSimulatedSystem system(1, (directory_ / "new" / "boards").string(), kTestKeyDigest);
    const tDeviceHandle device(system.board(0).path());
    EXPECT_EQ(writeScratch(device, 3), kDriverStatusSuccess);
  }
  ::umask(former);
  for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
    struct stat status {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << entry.path();
  }
}

// What an interrupted creation leaves (board1.new) is cleared by the next run, and only
// that: a folder of that name that holds anything else is refused and kept.
TEST_F(SimStateSafety, LeftoversOfAnInterruptedCreationAreCleared) {
  fs::create_directories(directory_ / "board1.new");
  std::ofstream(directory_ / "board1.new" / "sdram.memory") << "half made";
  {
    const tSimulatedSystem made(1, directory(), kTestKeyDigest);
    EXPECT_FALSE(fs::exists(directory_ / "board1.new"));
  }
  resetPlatform();
  fs::create_directories(directory_ / "board2.new");
  std::ofstream(directory_ / "board2.new" / "notes.txt") << "the user's";
  EXPECT_THROW(tSimulatedSystem(2, directory(), kTestKeyDigest), std::runtime_error);
  EXPECT_EQ(contentsOf(directory_ / "board2.new" / "notes.txt"), "the user's");
}

// A map change cut short (its page named in the header, the checksum not yet written) is
// accepted and its checksum mended; the same difference without the note is damage.
TEST_F(SimStateSafety, AnInterruptedPageMapChangeIsToldFromDamage) {
  makeBoard(directory_);
  const fs::path sdram = boardFile(1, "sdram.memory");
  const auto patch = [&sdram](uint64_t offset, const void* bytes, size_t size) {
    std::fstream file(sdram, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  };
  const uint8_t inUse = 1;
  const uint64_t changing = kNewPage / tSparseMemory::kPageSize + 1;
  patch(tSparseMemory::kMapOffset + changing - 1, &inUse, 1);
  resetPlatform();
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  patch(48, &changing, sizeof changing);
  {
    resetPlatform();
    tSimulatedSystem system(1, directory(), kTestKeyDigest);
    EXPECT_EQ(system.board(0).sdram().pagesInUse(), 2u);
  }
  const std::string header = leadingBytes(sdram, 64);
  uint64_t note = 1;
  std::memcpy(&note, header.data() + 48, sizeof note);
  EXPECT_EQ(note, 0u);
}

// Files of the current format made before their checksums (board.txt and memory files of
// format 2) are read as they are, and get their checksums with their next change.
TEST_F(SimStateSafety, AStateWithoutChecksumsIsReadAndGetsThem) {
  makeBoard(directory_);
  const fs::path text = boardFile(1, "board.txt");
  std::string state = contentsOf(text);
  state = state.substr(0, state.rfind("crc32 "));
  state.replace(state.find("format 3"), 8, "format 2");
  std::ofstream(text, std::ios::trunc) << state;
  const uint32_t format2 = 2, noCrc = 0;
  {
    std::fstream file(boardFile(1, "sdram.memory"),
                      std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(8);
    file.write(reinterpret_cast<const char*>(&format2), 4);
    file.seekp(40);
    file.write(reinterpret_cast<const char*>(&noCrc), 4);
  }
  resetPlatform();
  {
    tSimulatedSystem system(1, directory(), kTestKeyDigest);
    EXPECT_EQ(system.board(0).readRegister(kRegScratchFirst), kOldScratch);
    const tDeviceHandle device(system.board(0).path());
    EXPECT_EQ(writeSdram(device, kNewPage, 3), kDriverStatusSuccess);
    EXPECT_EQ(writeScratch(device, 9), kDriverStatusSuccess);
  }
  EXPECT_NE(contentsOf(text).find("format 3\n"), std::string::npos);
  EXPECT_NE(contentsOf(text).find("\ncrc32 "), std::string::npos);
  EXPECT_EQ(leadingBytes(boardFile(1, "sdram.memory"), 9)[8], 3);
  resetPlatform();
  tSimulatedSystem again(1, directory(), kTestKeyDigest);
  EXPECT_EQ(again.board(0).sdram().pagesInUse(), 2u);
}

// Outside text in a message: on one line, nothing a terminal acts on, long values cut.
TEST(ShownText, EscapesControlsAndBadBytesAndCutsLongValues) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain /data/boards", "plain /data/boards"},
      {"\x1b[31mred\n", "\\x1b[31mred\\n"},
      {"tab\there\\", "tab\\there\\\\"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"bad \xff\xc3 \xc2\x9b", "bad \\xff\\xc3 \\xc2\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate's bytes are no UTF-8
      {std::string(100'000, 'x'), std::string(kShownTextLimit, 'x') + "... (100000 bytes)"},
  };
  for (const auto& entry : cases) EXPECT_EQ(shownText(entry.text), entry.shown);
}

// A message made of text shown already is made safe once more without escaping twice; a
// path keeps its backslashes where they separate folders.
TEST(ShownText, AMessageKeepsItsEscapesAndAPathItsSeparators) {
  const std::string reason = "cannot open " + shownText("C:\\b\x1b") + ": denied\n";
  EXPECT_EQ(shownMessage(reason), "cannot open C:\\\\b\\x1b: denied\\n");
#if defined(_WIN32)
  EXPECT_EQ(shownPath("C:\\boards\\\x1b"), "C:\\boards\\\\x1b");
#else
  EXPECT_EQ(shownPath("/a\\b"), shownText("/a\\b"));
#endif
}

// A FIFO, a socket or a hard-linked file where a state file stands is refused at once
// (nothing blocks on a FIFO) with a message that names the file and what to do; the
// planted entry stays as it is.
TEST_F(SimStateSafety, StateFilesThatAreNoFilesOfTheirOwnAreRefusedByName) {
  { const tSimulatedSystem made(1, directory(), kTestKeyDigest); }
  struct tPlant {
    const char* file;
    std::function<bool(const std::string&)> plant;
    const char* named;
  };
  const std::string outside = (directory_ / "outside.bin").string();
  const tPlant plants[] = {
      {"board.txt", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
       "a FIFO (named pipe)"},
      {"sdram.memory",
       [&](const std::string& path) { return ::link(path.c_str(), outside.c_str()) == 0; },
       "hard links"},
      {"flash.memory", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
       "a FIFO (named pipe)"},
  };
  for (const tPlant& entry : plants) {
    SCOPED_TRACE(entry.file);
    const std::string path = boardFile(1, entry.file).string();
    const std::string kept = path + ".kept";
    const bool linked = std::string(entry.named) == "hard links";  // the file itself stays
    if (!linked) std::filesystem::rename(path, kept);
    ASSERT_TRUE(entry.plant(path));
    try {
      tSimulatedSystem refused(1, directory(), kTestKeyDigest);
      ADD_FAILURE() << "the planted entry was taken";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(entry.named), std::string::npos) << message;
    }
    std::filesystem::remove(outside);
    if (!linked) std::filesystem::rename(kept, path);  // over the planted FIFO
  }
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
