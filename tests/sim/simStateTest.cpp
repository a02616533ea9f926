// The state directory of simulated boards: a second run of a program sees the board the
// first run left, and a damaged state is refused instead of silently replaced.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "tests/sim/simRequest.h"
#include "tests/sim/stateDirectoryTest.h"
#include "tests/sim/stateSnapshot.h"

namespace kqvexilbdu::emu::test {
namespace {

namespace fs = std::filesystem;
using namespace board;

class SimState : public tStateDirectoryTest {
 protected:
  SimState() : tStateDirectoryTest("kqvyrbd-sim-state-") {}
};

// The bytes of storage a file takes (less than its size where it is sparse).
uint64_t storedBytes(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? uint64_t(status.st_blocks) * 512 : UINT64_MAX;
}

// What one run does through the driver: data at both ends of SDRAM, flash, a register,
// the threshold and the CPLD.
void useBoard(const tSimulatedBoard& board, const std::vector<uint8_t>& data,
              const std::vector<uint8_t>& cpld) {
  const tDeviceHandle device(board.path());
  ASSERT_TRUE(device.isOpen());
  const auto length = static_cast<uint32_t>(data.size());
  ASSERT_EQ(device.status(kWriteSdramRequestCode, tWriteSdramInput{0, 0, addressOf(data.data()),
                                                                   length, kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteSdramRequestCode,
                          tWriteSdramInput{static_cast<uint32_t>(kSdramSize) - length, 0,
                                           addressOf(data.data()), length, kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(
      device.status(
          kWriteFlashRequestCode,
          tWriteFlashInput{4096, 1, addressOf(data.data()), length, 1, 0, {}, kTestKeyDigest, 0}),
      kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteBar32RequestCode,
                          tWriteBar32Input{kRegScratchFirst + 8, 0xFEEDF00D, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteTemperatureShutdownThresholdRequestCode,
                          tWriteTemperatureShutdownThresholdInput{85, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kFlashCpldRequestCode, tFlashCpldInput{addressOf(cpld.data()),
                                                                 static_cast<uint32_t>(cpld.size()),
                                                                 kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
}

TEST_F(SimState, ASecondRunSeesTheBoardTheFirstLeft) {
  std::vector<uint8_t> data(100'000);
  for (size_t index = 0; index < data.size(); ++index) data[index] = uint8_t(index * 31 + 7);
  const std::vector<uint8_t> cpld = makeImage(kCpldDataMagic, 0x0305, data);
  tBoardState before;
  {
    tSimulatedSystem first(2, directory(), kTestKeyDigest);
    useBoard(first.board(1), data, cpld);
    before = first.board(1).state();
  }
  // The memory files are sparse: only the header and the pages in use take storage (two
  // stretches of SDRAM, one of flash), an unused memory next to nothing. A file system may
  // add a block or two of its own to a file in several pieces.
  constexpr uint64_t kFileSystemBlocks = 16 * 1024;
  EXPECT_EQ(fs::file_size(boardFile(2, "sdram.memory")), tSparseMemory::kHeaderSize + kSdramSize);
  EXPECT_LE(storedBytes(boardFile(2, "sdram.memory")),
            5u * tSparseMemory::kPageSize + kFileSystemBlocks);
  EXPECT_GE(storedBytes(boardFile(2, "sdram.memory")), 4u * tSparseMemory::kPageSize);
  EXPECT_LE(storedBytes(boardFile(2, "flash.memory")), 3u * tSparseMemory::kPageSize);
  EXPECT_LE(storedBytes(boardFile(1, "sdram.memory")), uint64_t{tSparseMemory::kHeaderSize});

  // The saved digest wins over the one this run passes: the board keeps its key.
  tSimulatedSystem second(2, directory(), kWrongKeyDigest);
  tSimulatedBoard& board = second.board(1);
  const tBoardState after = board.state();
  EXPECT_EQ(after.identity.rin, 2u);
  EXPECT_EQ(after.identity.serialNumber, tSimulatedSystem::defaultSerialNumber(2));
  EXPECT_EQ(after.keyDigest, kTestKeyDigest);
  EXPECT_EQ(after.clock, before.clock);
  EXPECT_EQ(after.shutdownThreshold, 85u);
  EXPECT_EQ(after.cpldVersion, 0x0305u);
  EXPECT_EQ(after.scratch, before.scratch);
  EXPECT_EQ(board.readRegister(kRegScratchFirst + 8), 0xFEEDF00Du);
  std::vector<uint8_t> back(data.size());
  board.sdram().read(kSdramSize - data.size(), back.data(), back.size());
  EXPECT_EQ(back, data);
  board.flash().read(kFlashBankSize + 4096, back.data(), back.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(board.sdram().pagesInUse(), 4u);
  EXPECT_EQ(second.board(0).sdram().pagesInUse(), 0u);

  // The key is never written down, only its digest.
  const std::string saved = contentsOf(boardFile(2, "board.txt"));
  EXPECT_NE(saved.find("keyDigest " + std::to_string(kTestKeyDigest)), std::string::npos);
}

// Every way a file of the state can be damaged or foreign: the state is refused with a
// message naming the file, no board appears, and every file stays as it was.
TEST_F(SimState, ADamagedOrForeignStateIsRefusedAndLeftAsItIs) {
  {
    tSimulatedSystem first(1, directory(), kTestKeyDigest);
    const std::vector<uint8_t> data(1000, 0xA5);
    first.board(0).sdram().write(0, data.data(), data.size());
  }
  const fs::path text = boardFile(1, "board.txt");
  const fs::path sdram = boardFile(1, "sdram.memory");
  const std::string original = contentsOf(text);
  // The state's lines without their checksum, and a text with the checksum made anew, so
  // that each damage below reaches the check it is for.
  const std::string body = original.substr(0, original.rfind("crc32 "));
  const auto checked = [](const std::string& content) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    return content + "crc32 " + std::to_string(crc32(0, std::span(bytes, content.size()))) + "\n";
  };
  const auto replaced = [&](const std::string& line, const std::string& by) {
    std::string content = body;
    return checked(content.replace(content.find(line + "\n"), line.size(), by));
  };
  const auto patch = [&sdram](uint64_t offset, uint32_t value) {
    std::fstream file(sdram, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(&value), sizeof value);
  };
  const uint64_t memoryFileSize = tSparseMemory::kHeaderSize + kSdramSize;
  struct tDamage {
    const char* what;
    std::function<void()> damage;
    std::function<void()> repair;
  };
  const auto writeText = [&text](const std::string& content) {
    std::ofstream(text, std::ios::trunc) << content;
  };
  const auto textDamage = [&](const char* what, std::string content) {
    return tDamage{what, [=] { writeText(content); }, [&] { writeText(original); }};
  };
  const tDamage damages[] = {
      textDamage("not a state", "not a state\n"),
      textDamage("not decimal", replaced("scratch3 0", "scratch3 0x10")),
      textDamage("wider than a RIN", replaced("rin 1", "rin 4294967296")),
      textDamage("negative", replaced("rin 1", "rin -1")),
      textDamage("unknown name", checked(body + "colour 3\n")),
      textDamage("a second clock", checked(body + "clock 1\n")),
      textDamage("a line missing", checked(body.substr(0, body.find("clock")))),
      textDamage("a later format", replaced("kqvyrbd simulated board state, format 3",
                                            "kqvyrbd simulated board state, format 4")),
      // Damage that still parses is caught by the checksum, and a checksum cut off too.
      textDamage("a digit changed",
                 std::string(original).replace(original.find("rin 1"), 5, "rin 7")),
      textDamage("no checksum", body),
      // A damaged line is shown escaped: the message stays one harmless line.
      textDamage("binary bytes", replaced("rin 1", "rin \x1b[2J\xff\n1")),
      {"memory magic", [&] { patch(0, 0x4F4F4F4F); }, [&] { patch(0, 0x4D56514B); }},
      {"memory format", [&] { patch(8, 4); }, [&] { patch(8, 3); }},
      {"memory of another size", [&] { patch(20, 1); }, [&] { patch(20, 0); }},
      {"memory of another blank byte", [&] { patch(24, 0xFF); }, [&] { patch(24, 0); }},
      {"damaged page map", [&] { patch(tSparseMemory::kMapOffset, 7); },
       [&] { patch(tSparseMemory::kMapOffset, 1); }},
      // A page-map byte that reads as a valid one (a page in use marked blank) fails its
      // checksum.
      {"page map byte cleared", [&] { patch(tSparseMemory::kMapOffset, 0); },
       [&] { patch(tSparseMemory::kMapOffset, 1); }},
      {"truncated memory", [&] { fs::resize_file(sdram, memoryFileSize / 2); },
       [&] { fs::resize_file(sdram, memoryFileSize); }},
      {"extended memory", [&] { fs::resize_file(sdram, memoryFileSize + 1); },
       [&] { fs::resize_file(sdram, memoryFileSize); }},
      // The memories without the small state are no new board to be filled in beside them.
      {"board.txt missing", [&] { fs::rename(text, text.string() + ".away"); },
       [&] { fs::rename(text.string() + ".away", text); }},
  };
  for (const tDamage& entry : damages) {
    SCOPED_TRACE(entry.what);
    entry.damage();
    // The shared record's lock is taken to check the memories (its bytes come back as they
    // were; its time does not): the stored state is what must stay as it is.
    const auto before = snapshotOf(directory_, "board.shared");
    try {
      tSimulatedSystem refused(1, directory(), kTestKeyDigest);
      ADD_FAILURE() << "the damaged state was accepted";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.find("board.txt") != std::string::npos ||
                  message.find("sdram.memory") != std::string::npos)
          << message;
      // A damaged board.txt comes with what to do about it.
      if (message.find("board.txt: ") != std::string::npos) {
        EXPECT_NE(message.find("put back a copy of the file, or remove the folder"),
                  std::string::npos)
            << message;
      }
      EXPECT_TRUE(std::none_of(message.begin(), message.end(), [](char byte) {
        return uint8_t(byte) < 0x20 || byte == 0x7F;
      })) << message;
    }
    EXPECT_EQ(deviceCount(), 0u);
    EXPECT_EQ(snapshotOf(directory_, "board.shared"), before);
    entry.repair();
  }
  // Repaired, the state is the one first written.
  tSimulatedSystem again(1, directory(), kTestKeyDigest);
  uint8_t first = 0;
  again.board(0).sdram().read(999, &first, 1);
  EXPECT_EQ(first, 0xA5);
  EXPECT_EQ(again.board(0).sdram().pagesInUse(), 1u);
}

TEST_F(SimState, ADirectoryThatCannotHoldABoardIsRefused) {
  fs::create_directories(directory_);
  std::ofstream(directory_ / "board1") << "a file where the board's folder would go";
  try {
    tSimulatedSystem system(1, directory(), kTestKeyDigest);
    ADD_FAILURE() << "a board was made";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("board1"), std::string::npos) << error.what();
  }
  EXPECT_EQ(deviceCount(), 0u);
  // A board's folder without a state but with a foreign memory file: nothing is made.
  fs::remove(directory_ / "board1");
  fs::create_directories(directory_ / "board1");
  std::ofstream(boardFile(1, "flash.memory")) << "not a memory";
  const auto before = snapshotOf(directory_ / "board1");
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  EXPECT_EQ(snapshotOf(directory_ / "board1"), before);
  EXPECT_EQ(deviceCount(), 0u);
  // A board whose flash file cannot be made (a folder stands in the way of its new file)
  // leaves no SDRAM file behind, so the next run, with the way clear, makes the board.
  fs::remove_all(directory_ / "board1");
  fs::create_directories(boardFile(1, "flash.memory.new"));
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  EXPECT_FALSE(fs::exists(boardFile(1, "sdram.memory")));
  fs::remove(boardFile(1, "flash.memory.new"));
  {
    const tSimulatedSystem made(1, directory(), kTestKeyDigest);
    EXPECT_EQ(deviceCount(), 1u);
  }
  EXPECT_TRUE(fs::exists(boardFile(1, "board.txt")));
  resetPlatform();
  // A system without a directory has nothing to save.
  tSimulatedSystem inMemory(0, "", kTestKeyDigest);
  std::string error;
  EXPECT_TRUE(inMemory.save(&error));
}

// Requests that only read, a whole run of them, write nothing: every file keeps its
// bytes and its modification time. A change is written before its request is answered.
TEST_F(SimState, ReadingWritesNothingAndAChangeIsWrittenAtOnce) {
  const std::vector<uint8_t> data(70'000, 0x3C);
  {
    tSimulatedSystem first(1, directory(), kTestKeyDigest);
    const tDeviceHandle device(first.board(0).path());
    ASSERT_EQ(device.status(kWriteSdramRequestCode,
                            tWriteSdramInput{5, 0, addressOf(data.data()), uint32_t(data.size()),
                                             kTestKeyDigest, 0, 0}),
              kDriverStatusSuccess);
  }
  // The shared record counts every request, reads too (the board's clock): the stored
  // state is what reading leaves alone.
  const auto before = snapshotOf(directory_, "board.shared");
  {
    tSimulatedSystem reader(1, directory(), kTestKeyDigest);
    const tDeviceHandle device(reader.board(0).path());
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(device.status(kReadSdramRequestCode, tReadSdramInput{5, 0, addressOf(back.data()),
                                                                   uint32_t(back.size()), 0}),
              kDriverStatusSuccess);
    EXPECT_EQ(back, data);
    std::vector<uint8_t> flash(4096);
    ASSERT_EQ(
        device.status(
            kReadFlashRequestCode,
            tReadFlashInput{0, 2, addressOf(flash.data()), uint32_t(flash.size()), 0, {}, 0, 0}),
        kDriverStatusSuccess);
    EXPECT_EQ(
        device.send<tReadBar32Output>(kReadBar32RequestCode, tReadBar32Input{kRegScratchFirst, 0})
            .statusOut,
        kDriverStatusSuccess);
    // A refused write changes nothing either.
    EXPECT_EQ(device.status(kWriteBar32RequestCode,
                            tWriteBar32Input{kRegScratchFirst, 1, kWrongKeyDigest, 0}),
              kDriverStatusKeyRefused);
    std::string error;
    EXPECT_TRUE(reader.save(&error)) << error;
    EXPECT_EQ(snapshotOf(directory_, "board.shared"), before);

    ASSERT_EQ(device.status(kWriteBar32RequestCode,
                            tWriteBar32Input{kRegScratchFirst, 0xC0FFEE, kTestKeyDigest, 0}),
              kDriverStatusSuccess);
    const std::string saved = contentsOf(boardFile(1, "board.txt"));
    EXPECT_NE(saved.find("scratch0 " + std::to_string(0xC0FFEE) + "\n"), std::string::npos);
  }
}

// A directory of the earlier format (page files) is converted when it is first loaded.
TEST_F(SimState, AStateOfTheEarlierFormatIsConverted) {
  fs::create_directories(directory_ / "board1");
  {
    tBoardState state;
    state.identity = {7, 0x1234};
    state.keyDigest = kTestKeyDigest;
    std::ofstream text(boardFile(1, "board.txt"));
    text << "kqvyrbd simulated board state, format 1\n"
         << "rin 7\nserialNumber 4660\nkeyDigest " << kTestKeyDigest
         << "\nclock 9\nshutdownThreshold 100\nthermalShutdown 0\ncpldVersion 256\n"
         << "imageSource 0\nimageVersion 65536\nreconfigurationCount 0\n";
    for (int index = 0; index < 16; ++index) text << "scratch" << index << " 0\n";
  }
  {
    std::ofstream pages(boardFile(1, "sdram.pages"), std::ios::binary);
    const char magic[8] = {'K', 'Q', 'V', 'P', 'A', 'G', 'E', 'S'};
    const uint32_t format = 1, pageSize = tSparseMemory::kPageSize;
    const uint64_t size = kSdramSize, count = 1, index = 3;
    pages.write(magic, 8);
    pages.write(reinterpret_cast<const char*>(&format), 4);
    pages.write(reinterpret_cast<const char*>(&pageSize), 4);
    pages.write(reinterpret_cast<const char*>(&size), 8);
    pages.write(reinterpret_cast<const char*>(&count), 8);
    pages.write(reinterpret_cast<const char*>(&index), 8);
    const std::string page(tSparseMemory::kPageSize, '\x42');
    pages.write(page.data(), static_cast<std::streamsize>(page.size()));
  }
  // With a damaged page file beside a good one, nothing is converted: the state is refused
  // as it stands.
  std::ofstream(boardFile(1, "flash.pages")) << "not pages";
  const auto unconverted = snapshotOf(directory_ / "board1");
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  EXPECT_EQ(snapshotOf(directory_ / "board1"), unconverted);
  fs::remove(boardFile(1, "flash.pages"));
  {
    tSimulatedSystem converted(1, directory(), kWrongKeyDigest);
    EXPECT_EQ(converted.board(0).identity().rin, 7u);
    EXPECT_EQ(converted.board(0).keyDigest(), kTestKeyDigest);
    uint8_t byte = 0;
    converted.board(0).sdram().read(3 * uint64_t{tSparseMemory::kPageSize} + 17, &byte, 1);
    EXPECT_EQ(byte, 0x42);
  }
  EXPECT_FALSE(fs::exists(boardFile(1, "sdram.pages")));
  EXPECT_TRUE(fs::exists(boardFile(1, "flash.memory")));
  tSimulatedSystem again(1, directory(), kTestKeyDigest);
  EXPECT_EQ(again.board(0).sdram().pagesInUse(), 1u);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
