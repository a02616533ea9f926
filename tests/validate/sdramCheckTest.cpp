// The SDRAM check when the board stops taking writes between saving the area and putting it
// back: the saved bytes are kept in a new file, and the check says where and how to use it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "sim/hardware/boardMap.h"
#include "tools/kqvyrbd/board/keySource.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

namespace board = emu::board;

// The die temperature's triangle wave (sim/hardware/sensorModel.cpp) climbs for 64 requests and
// falls for 64; a threshold of 57 °C is crossed 51 requests into a period.
constexpr uint32_t kThreshold = 57;
constexpr uint64_t kPeriod = 128;
constexpr uint32_t kArea = 0x08000000;

// A folder of its own as the current one, where the check makes its file.
class tCurrentFolder {
 public:
  tCurrentFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kqvyrbd-validate-XXXXXX");
    folder_ = mkdtemp(pattern.data());
    std::filesystem::current_path(folder_);
  }
  ~tCurrentFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path previous_, folder_;
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SdramCheckTest, SavedBytesThatCannotBePutBackAreKeptInANewFile) {
  emu::tSimulatedSystem system(1, "", emu::simulatedBoardKeyDigest());
  const emu::tSimulatedBoard& simulated = *system.findBoard(1);
  const std::string keyText = emu::simulatedBoardKey();
  const char* key = keyText.c_str();
  std::vector<uint8_t> data(1u << 20);
  std::mt19937 generator(5);
  for (auto& byte : data) byte = static_cast<uint8_t>(generator());
  ASSERT_EQ(kqVyrBD_writeSdram(1, kArea, data.data(), static_cast<uint32_t>(data.size()), key), 0);

  // Each call costs the board the same number of requests; with the threshold set just
  // after a period begins, the 8 reads that save 32 MiB end before it is crossed and the
  // patterns' writes after it.
  uint32_t value = 0;
  const uint64_t before = simulated.state().clock;
  ASSERT_EQ(kqVyrBD_readBar32(1, board::kRegBoardId, &value), 0);
  const uint64_t perCall = simulated.state().clock - before;
  ASSERT_GE(perCall, 1u);
  ASSERT_LE(perCall, 2u) << "the save would cross the threshold";
  while ((simulated.state().clock + perCall) % kPeriod >= perCall) {
    ASSERT_EQ(kqVyrBD_readBar32(1, board::kRegBoardId, &value), 0);
  }
  ASSERT_EQ(kqVyrBD_writeTemperatureShutdownThreshold(1, kThreshold, key), 0);

  const tCurrentFolder folder;
  tKey boardKey;
  ASSERT_TRUE(boardKey.assign(key, std::strlen(key)));
  tBoardUnderTest unit;
  unit.rin = 1;
  unit.serialNumber = emu::tSimulatedSystem::defaultSerialNumber(1);
  unit.simulated = true;
  unit.key = &boardKey;
  unit.sdram = {kArea, 32u << 20};
  // A file of the first name is there already: it is left alone, the next name is taken.
  const std::string taken = "kqvyrbd-sdram-rin1-0x08000000.bin";
  std::ofstream(folder.path() / taken) << "someone's";
  const tCheckResult result = checkSdram(unit);

  EXPECT_EQ(result.verdict, eVerdict::kFail) << result.measured;
  EXPECT_NE(result.measured.find("-420008 kDriverStatusThermalShutdown"), std::string::npos)
      << result.measured;
  EXPECT_NE(result.measured.find("the area was NOT put back"), std::string::npos)
      << result.measured;
  const std::string kept = "kqvyrbd-sdram-rin1-0x08000000-2.bin";
  EXPECT_NE(result.measured.find("kept in '" + kept +
                                 "': 'kqvyrbd sdram write --rin 1 "
                                 "--address 0x08000000 --in " +
                                 kept + "'"),
            std::string::npos)
      << result.measured;
  EXPECT_EQ(fileBytes(folder.path() / taken),
            std::vector<uint8_t>({'s', 'o', 'm', 'e', 'o', 'n', 'e', '\'', 's'}));
  const std::vector<uint8_t> saved = fileBytes(folder.path() / kept);
  ASSERT_EQ(saved.size(), 32u << 20);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), saved.begin()));
  EXPECT_TRUE(
      std::all_of(saved.begin() + data.size(), saved.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace kqvexilbdu::tool
