// CPLD programming, FPGA images and reconfiguration of the simulated board: the data's
// header and checksum are checked, and a reconfiguration takes the board's interface
// away for a moment as a real board's would.
#include <cstring>
#include <vector>

#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "tests/sim/simRequest.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;
using namespace std::chrono_literals;

// The bytes go up by 13 and wrap at 256, so index 20 gives 260 - 256 = 4. As 13 is odd, the
// sequence repeats only after 256 bytes, and a copy shifted by a few bytes doesn't compare equal.
std::vector<uint8_t> payload(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<uint8_t>(index * 13);
  return bytes;
}

// Each helper sends one request through the fixture's open handle and returns the driver's status.
// The digest defaults to the right key, so a test names one only to be refused.
class SimConfiguration : public tSimBoardTest {
 protected:
  void SetUp() override {
    tSimBoardTest::SetUp();
    // The base class sets up first, since board() is used here. The checks that the board is away
    // have to run within these 50 ms.
    board().setReconfigurationTime(50ms);
  }

  // The request carries the address and length of the caller's bytes, not the bytes themselves, so
  // `data` must stay alive and unchanged until the status is back.
  int32_t flashCpld(const std::vector<uint8_t>& data, uint32_t digest = kTestKeyDigest) const {
    return device().status(
        kFlashCpldRequestCode,
        tFlashCpldInput{addressOf(data.data()), static_cast<uint32_t>(data.size()), digest, 0, 0});
  }
  // With `verify` the driver checks the image before it writes; without it even a damaged image is
  // stored and reported as a success.
  int32_t writeImage(const std::vector<uint8_t>& image, bool verify,
                     uint32_t digest = kTestKeyDigest) const {
    return device().status(
        kWriteFpgaImageToSdramRequestCode,
        tWriteFpgaImageToSdramInput{
            addressOf(image.data()), static_cast<uint32_t>(image.size()), verify, {}, digest, 0});
  }
  int32_t reconfigureFromSdram(uint32_t address, uint32_t digest = kTestKeyDigest) const {
    return device().status(kReconfigurePCIeDeviceFromSdramRequestCode,
                           tReconfigurePCIeDeviceFromSdramInput{address, digest, 0});
  }
  // `offset` counts from the start of `bank`, so one offset can hold an image in one bank and
  // erased flash in another.
  int32_t reconfigureFromFlash(uint32_t offset, uint32_t bank,
                               uint32_t digest = kTestKeyDigest) const {
    return device().status(kReconfigurePCIeDeviceFromFlashRequestCode,
                           tReconfigurePCIeDeviceFromFlashInput{offset, bank, digest, 0});
  }
};

TEST_F(SimConfiguration, CpldDataIsCheckedBeforeItSetsTheVersion) {
  const std::vector<uint8_t> good = makeImage(kCpldDataMagic, 0x0203, payload(3000));
  std::vector<uint8_t> badChecksum = good;
  // One flipped bit behind the header leaves the header valid, so only the checksum can refuse
  // this data.
  badChecksum.at(sizeof(tImageHeader) + 100) ^= 1;
  std::vector<uint8_t> longer = good;
  // One byte more than the header accounts for is a header error; the checksum isn't what reports
  // it.
  longer.push_back(0);
  // This image is well formed, with the same version and payload as the good data; only its magic
  // is wrong for the CPLD.
  const std::vector<uint8_t> fpga = makeImage(kFpgaImageMagic, 0x0203, payload(3000));
  const std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 15);

  EXPECT_EQ(flashCpld(badChecksum), kDriverStatusImageChecksumMismatch);
  EXPECT_EQ(flashCpld(longer), kDriverStatusBadImageHeader);
  EXPECT_EQ(flashCpld(fpga), kDriverStatusBadImageHeader);
  EXPECT_EQ(flashCpld(shortHeader), kDriverStatusBadImageHeader);
  EXPECT_EQ(flashCpld(good, kWrongKeyDigest), kDriverStatusKeyRefused);
  // This has to be read before the good data is flashed: it shows that none of the five refusals
  // touched the version.
  EXPECT_EQ(board().readRegister(kRegCpldVersion), kFactoryCpldVersion);

  EXPECT_EQ(flashCpld(good), kDriverStatusSuccess);
  EXPECT_EQ(board().readRegister(kRegCpldVersion), 0x0203u);
}

TEST_F(SimConfiguration, AnImageGoesToItsPlaceInSdramAndVerifyRefusesABadOne) {
  const std::vector<uint8_t> image = makeImage(kFpgaImageMagic, 0x00020001, payload(100'000));
  ASSERT_EQ(writeImage(image, true), kDriverStatusSuccess);
  std::vector<uint8_t> stored(image.size());
  // The memory is read directly from the board, not through a read request, so the comparison
  // rests on the write path alone.
  board().sdram().read(kFpgaImageAddress, stored.data(), stored.size());
  EXPECT_EQ(stored, image);

  std::vector<uint8_t> damaged = image;
  damaged[5000] ^= 0x80;
  EXPECT_EQ(writeImage(damaged, true), kDriverStatusImageChecksumMismatch);
  // The refused image would have gone to the same address, so finding the first one intact shows
  // that the check comes before any byte is written.
  board().sdram().read(kFpgaImageAddress, stored.data(), stored.size());
  EXPECT_EQ(stored, image);
  // Unverified, the driver writes what it is given; the reconfiguration checks it.
  EXPECT_EQ(writeImage(damaged, false), kDriverStatusSuccess);
  EXPECT_EQ(reconfigureFromSdram(kFpgaImageAddress), kDriverStatusImageChecksumMismatch);
  EXPECT_EQ(reconfigureFromSdram(0), kDriverStatusBadImageHeader);  // nothing there
  // The size of the SDRAM is the first address past its end.
  EXPECT_EQ(reconfigureFromSdram(static_cast<uint32_t>(kSdramSize)),
            kDriverStatusAddressOutOfRange);
  // The image itself is good, so the key alone causes this refusal.
  EXPECT_EQ(writeImage(image, true, kWrongKeyDigest), kDriverStatusKeyRefused);
  // A refused reconfiguration must neither take the board off the bus nor be counted.
  EXPECT_TRUE(board().isPresent());
  EXPECT_EQ(board().readRegister(kRegReconfigurationCount), 0u);
}

TEST_F(SimConfiguration, ReconfigurationTakesTheInterfaceAwayAndBringsItBack) {
  const std::vector<uint8_t> image = makeImage(kFpgaImageMagic, 0x00030007, payload(5000));
  ASSERT_EQ(writeImage(image, true), kDriverStatusSuccess);
  ASSERT_EQ(writeBar(kRegScratchFirst, 99), kDriverStatusSuccess);
  ASSERT_EQ(setThreshold(30), kDriverStatusSuccess);  // thermal shutdown from the next request
  // This read is the request that brings on the shutdown. Without it the board would enter the
  // reconfiguration in a normal state, and the later status check would show nothing about the
  // reset.
  ASSERT_EQ(readBar(kRegBoardStatus).value, kStatusThermalShutdown);
  // The threshold goes back up so that it can't bring on a second shutdown and blur what the reset
  // did.
  ASSERT_EQ(setThreshold(kMaxShutdownThreshold), kDriverStatusSuccess);

  ASSERT_EQ(reconfigureFromSdram(kFpgaImageAddress), kDriverStatusSuccess);
  // The reply arrived; the board is off the bus now.
  EXPECT_FALSE(board().isPresent());
  tGetRinOutput rin{};
  const tGetRinInput input{0};
  // A handle opened before the reconfiguration still exists, but its requests fail as on a removed
  // device; a new open fails differently, because the path is gone.
  EXPECT_EQ(device().raw(kGetRinRequestCode, &input, sizeof input, &rin, sizeof rin).error,
            ERROR_DEVICE_REMOVED);
  EXPECT_FALSE(tDeviceHandle(board().path()).isOpen());
  // The error is read straight after the failed open, since a later call could replace it.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(board().waitUntilPresent());
  const tDeviceHandle reopened(board().path());
  ASSERT_TRUE(reopened.isOpen());
  EXPECT_EQ(reopened.send<tGetRinOutput>(kGetRinRequestCode, input).rin, 1u);
  // The new image runs from reset: no shutdown, scratch registers cleared.
  EXPECT_EQ(board().readRegister(kRegImageSource), kImageSourceSdram);
  EXPECT_EQ(board().readRegister(kRegImageVersion), 0x00030007u);
  EXPECT_EQ(board().readRegister(kRegReconfigurationCount), 1u);
  // Equality, not a bit test: the user image's bit must be set and the shutdown bit from before
  // must be gone.
  EXPECT_EQ(board().readRegister(kRegBoardStatus), kStatusUserImage);
  EXPECT_EQ(board().readRegister(kRegScratchFirst), 0u);
  // Other boards stay where they were.
  EXPECT_TRUE(system_->board(1).isPresent());
}

TEST_F(SimConfiguration, ReconfigurationFromFlashLoadsTheImageOfABank) {
  const std::vector<uint8_t> image = makeImage(kFpgaImageMagic, 0x00040002, payload(70'000));
  // Two sectors into the bank, so that the image is found only if the offset is followed as well
  // as the bank.
  const uint32_t offset = 2 * kFlashSectorSize;
  ASSERT_EQ(
      device().status(kWriteFlashRequestCode, tWriteFlashInput{offset,
                                                               3,
                                                               addressOf(image.data()),
                                                               static_cast<uint32_t>(image.size()),
                                                               1,
                                                               1,
                                                               {},
                                                               kTestKeyDigest,
                                                               0}),
      kDriverStatusSuccess);
  EXPECT_EQ(reconfigureFromFlash(offset, 2), kDriverStatusBadImageHeader);  // erased flash
  // Banks count from 0, so the number of banks is the first invalid one.
  EXPECT_EQ(reconfigureFromFlash(offset, kFlashBankCount), kDriverStatusAddressOutOfRange);
  EXPECT_EQ(reconfigureFromFlash(offset, 3, kWrongKeyDigest), kDriverStatusKeyRefused);
  // An image whose payload would run past its bank is refused.
  EXPECT_EQ(reconfigureFromFlash(static_cast<uint32_t>(kFlashBankSize) - 16, 3),
            kDriverStatusBadImageHeader);
  EXPECT_TRUE(board().isPresent());

  ASSERT_EQ(reconfigureFromFlash(offset, 3), kDriverStatusSuccess);
  ASSERT_TRUE(board().waitUntilPresent());
  EXPECT_EQ(board().readRegister(kRegImageSource), kImageSourceFlash);
  EXPECT_EQ(board().readRegister(kRegImageVersion), 0x00040002u);
}

TEST(SimImageFormat, ChecksumIsTheStandardCrc32) {
  // These nine digits are the customary check input for CRC-32, with 0xCBF43926 as the expected
  // result. The length 9 leaves out the terminating zero.
  const char* text = "123456789";
  EXPECT_EQ(crc32(0, std::span(reinterpret_cast<const uint8_t*>(text), 9)), 0xCBF43926u);
  // An empty payload gives an image that is the header alone, and its magic must read as the
  // letters CPLD in memory order.
  const std::vector<uint8_t> image = makeImage(kCpldDataMagic, 5, {});
  ASSERT_EQ(image.size(), sizeof(tImageHeader));
  EXPECT_EQ(std::memcmp(image.data(), "CPLD", 4), 0);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
