// The state directory of simulated boards: a second run of a program sees the board the
// first run left, and a damaged state is refused instead of silently replaced.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/boardMap.h"
#include "sim/imageFormat.h"
#include "tests/sim/simRequest.h"

namespace kqvexilbdu::emu::test {
namespace {

namespace fs = std::filesystem;
using namespace board;

class SimState : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPlatform();
    directory_ = fs::temp_directory_path() /
                 ("kqvyrbd-sim-state-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string directory() const { return directory_.string(); }
  fs::path boardFile(unsigned board, const char* name) const {
    return directory_ / ("board" + std::to_string(board)) / name;
  }

  fs::path directory_;
};

// What one run does through the driver: data at both ends of SDRAM, flash, a register,
// the threshold and the CPLD.
void useBoard(const tSimulatedBoard& board, const std::vector<uint8_t>& data,
              const std::vector<uint8_t>& cpld) {
  const tDeviceHandle device(board.path());
  ASSERT_TRUE(device.isOpen());
  const auto address = [](const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
  const auto length = static_cast<uint32_t>(data.size());
  ASSERT_EQ(device.status(kWriteSdramRequestCode, tWriteSdramInput{0, 0, address(data.data()),
                                                                   length, kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteSdramRequestCode,
                          tWriteSdramInput{static_cast<uint32_t>(kSdramSize) - length, 0,
                                           address(data.data()), length, kTestKeyDigest, 0, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteFlashRequestCode,
                          tWriteFlashInput{
                              4096, 1, address(data.data()), length, 1, 0, {}, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteBar32RequestCode,
                          tWriteBar32Input{kRegScratchFirst + 8, 0xFEEDF00D, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kWriteTemperatureShutdownThresholdRequestCode,
                          tWriteTemperatureShutdownThresholdInput{85, kTestKeyDigest, 0}),
            kDriverStatusSuccess);
  ASSERT_EQ(device.status(kFlashCpldRequestCode,
                          tFlashCpldInput{address(cpld.data()), static_cast<uint32_t>(cpld.size()),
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
  // Only the pages in use are stored: two stretches of SDRAM, one of flash.
  const uint64_t pageRecord = 8 + tSparseMemory::kPageSize;
  EXPECT_EQ(fs::file_size(boardFile(2, "sdram.pages")), 32 + 4 * pageRecord);
  EXPECT_EQ(fs::file_size(boardFile(2, "flash.pages")), 32 + 2 * pageRecord);
  EXPECT_EQ(fs::file_size(boardFile(1, "sdram.pages")), 32u);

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
  std::ifstream text(boardFile(2, "board.txt"));
  const std::string saved((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("keyDigest " + std::to_string(kTestKeyDigest)), std::string::npos);
}

TEST_F(SimState, ADamagedStateIsRefused) {
  { tSimulatedSystem first(1, directory(), kTestKeyDigest); }
  const fs::path text = boardFile(1, "board.txt");
  const fs::path pages = boardFile(1, "sdram.pages");
  std::string original;
  {
    std::ifstream in(text);
    original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto writeText = [&text](const std::string& content) {
    std::ofstream(text, std::ios::trunc) << content;
  };
  const auto replaced = [&original](const std::string& line, const std::string& by) {
    std::string content = original;
    return content.replace(content.find(line + "\n"), line.size(), by);
  };
  for (const std::string& damaged :
       {std::string("not a state\n"), replaced("scratch3 0", "scratch3 0x10"),  // not decimal
        replaced("rin 1", "rin 4294967296"),                                    // wider than a RIN
        replaced("rin 1", "rin -1"), original + "colour 3\n",
        original + "clock 1\n",  // a second clock
        original.substr(0, original.find("clock"))}) {
    writeText(damaged);
    EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error) << damaged;
    EXPECT_EQ(deviceCount(), 0u);
  }
  writeText(original);
  fs::resize_file(pages, 31);
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  { std::ofstream(pages, std::ios::binary | std::ios::app) << "x"; }  // header, but one page short
  std::fstream header(pages, std::ios::binary | std::ios::in | std::ios::out);
  const uint64_t onePage = 1;
  header.seekp(24);
  header.write(reinterpret_cast<const char*>(&onePage), sizeof onePage);
  header.close();
  EXPECT_THROW(tSimulatedSystem(1, directory(), kTestKeyDigest), std::runtime_error);
  fs::remove(pages);  // no page file at all: blank SDRAM
  tSimulatedSystem again(1, directory(), kTestKeyDigest);
  EXPECT_EQ(again.board(0).sdram().pagesInUse(), 0u);
}

TEST_F(SimState, ASaveThatCannotBeWrittenSaysSo) {
  fs::create_directories(directory_);
  std::ofstream(directory_ / "board1") << "a file where the board's folder would go";
  tSimulatedSystem system(1, directory(), kTestKeyDigest);
  std::string error;
  EXPECT_FALSE(system.save(&error));
  EXPECT_NE(error.find("board1"), std::string::npos) << error;
  // A system without a directory has nothing to save.
  tSimulatedSystem inMemory(0, "", kTestKeyDigest);
  EXPECT_TRUE(inMemory.save(&error));
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
