// The simulated board through the library's public API, as an application uses it: the
// same calls that reach a real board's driver reach the simulated one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/driver/driverStatus.h"
#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "source/user/keyDigest.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;

constexpr const char* kKey = "simulated board under test";

// ThreadSanitizer keeps several shadow bytes per byte of the program's memory, so the
// resident size says nothing about the program's own memory there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeTellsMemoryUse = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kResidentSizeTellsMemoryUse = false;
#else
constexpr bool kResidentSizeTellsMemoryUse = true;
#endif
#else
constexpr bool kResidentSizeTellsMemoryUse = true;
#endif

// Peak resident memory of the process so far, from /proc (0 when it cannot be read).
uint64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      uint64_t kibibytes = 0;
      status >> kibibytes;
      return kibibytes * 1024;
    }
  }
  return 0;
}

// The test pattern, one 64-bit word at a time: every word differs from its neighbours
// and no page repeats another.
uint64_t patternWord(uint64_t index) { return (index + 1) * 0x9E3779B97F4A7C15ull ^ index << 7; }

constexpr size_t kBlockWords = 512;
using tBlock = std::array<uint64_t, kBlockWords>;

void fillBlock(tBlock& block, uint64_t blockIndex) {
  for (size_t word = 0; word < kBlockWords; ++word) {
    block[word] = patternWord(blockIndex * kBlockWords + word);
  }
}

class SimApi : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPlatform();
    system_ = std::make_unique<tSimulatedSystem>(2, "", keyDigest(kKey));
  }
  void TearDown() override {
    system_.reset();
    EXPECT_EQ(openHandleCount(), 0u);
  }
  tSimulatedBoard& board() { return system_->board(0); }

  std::unique_ptr<tSimulatedSystem> system_;
};

// 256 MiB in one write and one read, byte for byte, while the board's memory costs only
// the pages written.
TEST_F(SimApi, WritesAndReadsBackAQuarterGibibyteOfSdram) {
  constexpr uint32_t kLength = 256 * 1024 * 1024;
  const uint64_t peakBefore = peakResidentBytes();
  constexpr uint64_t kBlocks = kLength / sizeof(tBlock);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kLength]);
  tBlock block;
  for (uint64_t index = 0; index < kBlocks; ++index) {
    fillBlock(block, index);
    std::memcpy(buffer.get() + index * sizeof block, block.data(), sizeof block);
  }

  const uint32_t address = 64 * 1024 * 1024;
  ASSERT_EQ(kqVyrBD_writeSdram(1, address, buffer.get(), kLength, kKey), 0);
  EXPECT_EQ(board().sdram().allocatedBytes(), kLength);

  std::fill_n(buffer.get(), kLength, uint8_t{0});
  ASSERT_EQ(kqVyrBD_readSdram(1, address, buffer.get(), kLength), 0);
  uint64_t badBlocks = 0;
  for (uint64_t index = 0; index < kBlocks; ++index) {
    fillBlock(block, index);
    badBlocks += std::memcmp(buffer.get() + index * sizeof block, block.data(), sizeof block) != 0;
  }
  EXPECT_EQ(badBlocks, 0u);
  EXPECT_EQ(board().sdram().allocatedBytes(), kLength);
  EXPECT_EQ(system_->board(1).sdram().allocatedBytes(), 0u);
  // The caller's buffer and the board's copy, and little else: the simulated driver
  // moved the data in place, without a buffer of its own.
  if (kResidentSizeTellsMemoryUse) {
    const uint64_t peakAfter = peakResidentBytes();
    ASSERT_GT(peakAfter, 0u);
    EXPECT_LT(peakAfter - peakBefore, 3ull * kLength);
  }
}

TEST_F(SimApi, ApplicationsSeeTheDriversAnswers) {
  uint32_t frequency = 0;
  uint8_t detected = 0;
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 0, &frequency, &detected), 0);
  EXPECT_EQ(detected, 1);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 2, &frequency, &detected), 0);
  EXPECT_EQ(detected, 0);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 3, &frequency, &detected), 0);
  // Sensor faults only when the fault register asks for them.
  ASSERT_EQ(kqVyrBD_writeBar32(1, kRegSensorFaults, kSensorFaultClockOutOfRange | 0x80, kKey), 0);
  uint32_t faults = 0;
  EXPECT_EQ(kqVyrBD_readBar32(1, kRegSensorFaults, &faults), 0);
  EXPECT_EQ(faults, kSensorFaultClockOutOfRange);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 3, &frequency, &detected),
            KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE);
  EXPECT_EQ(frequency / 1'000'000, 400u);
  ASSERT_EQ(kqVyrBD_writeBar32(1, kRegSensorFaults, kSensorFaultClockLost, kKey), 0);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 0, &frequency, &detected), 0);
  EXPECT_EQ(detected, 0);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 3, &frequency, &detected), 0);
  ASSERT_EQ(kqVyrBD_writeBar32(1, kRegSensorFaults, 0, kKey), 0);
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 0, &frequency, &detected), 0);
  EXPECT_EQ(detected, 1);
  double temperature = 0;
  EXPECT_EQ(kqVyrBD_readTemperature(2, 0, &temperature), 0);
  EXPECT_GT(temperature, 40.0);
  EXPECT_EQ(kqVyrBD_readTemperature(2, 9, &temperature), kDriverStatusNoSuchChannel);

  uint32_t rin = 0;
  EXPECT_EQ(kqVyrBD_getRINFromSerialNum(tSimulatedSystem::defaultSerialNumber(2), &rin), 0);
  EXPECT_EQ(rin, 2u);
  EXPECT_EQ(kqVyrBD_writeBar32(1, kRegScratchFirst, 5, "some other key"), kDriverStatusKeyRefused);
  EXPECT_EQ(kqVyrBD_writeBar32(1, kRegScratchFirst + 1, 5, kKey), kDriverStatusMisaligned);
  EXPECT_EQ(kqVyrBD_writeBar32(1, kRegScratchFirst, 5, kKey), 0);
  uint32_t value = 0;
  EXPECT_EQ(kqVyrBD_readBar32(1, kRegScratchFirst, &value), 0);
  EXPECT_EQ(value, 5u);
}

// A reconfiguration returns at once; until the board is back on the bus, calls for its
// RIN find no board, as with a real board.
TEST_F(SimApi, ABoardIsMissingWhileItReconfigures) {
  board().setReconfigurationTime(std::chrono::seconds(1));
  std::vector<uint8_t> payload(10'000, 0x42);
  const std::vector<uint8_t> image = makeImage(kFpgaImageMagic, 0x00050001, payload);
  ASSERT_EQ(kqVyrBD_writeFpgaImageToSdram(1, image.data(), image.size(), 1, kKey), 0);
  ASSERT_EQ(kqVyrBD_reconfigurePCIeDeviceFromSdram(1, kFpgaImageAddress, kKey), 0);
  uint32_t value = 0;
  EXPECT_EQ(kqVyrBD_readBar32(1, kRegImageVersion, &value), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(kqVyrBD_readBar32(2, kRegRin, &value), 0);

  ASSERT_TRUE(board().waitUntilPresent());
  EXPECT_EQ(kqVyrBD_readBar32(1, kRegImageVersion, &value), 0);
  EXPECT_EQ(value, 0x00050001u);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
