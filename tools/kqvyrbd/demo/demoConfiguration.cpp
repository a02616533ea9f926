// The tour's later steps: flash, the CPLD, new FPGA images from SDRAM and from flash, and
// the mistakes the library and the board refuse.
#include <algorithm>
#include <string>
#include <vector>

#include "base/driver/driverStatus.h"
#include "kqVyrBDu.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"
#include "tools/kqvyrbd/board/boardWait.h"
#include "tools/kqvyrbd/demo/demoSteps.h"

namespace kqvexilbdu::tool {
namespace {

using namespace emu;

constexpr uint32_t kFlashBlock = 4096;

bool allBytesAre(const std::vector<uint8_t>& bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t byte) { return byte == value; });
}

std::vector<uint8_t> readFlashBlock(tTour& tour, uint32_t rin, uint32_t bank) {
  std::vector<uint8_t> bytes(kFlashBlock);
  const int32_t status = kqVyrBD_readFlash(rin, 0, bank, bytes.data(), kFlashBlock, 0);
  tour.call("kqVyrBD_readFlash",
            std::to_string(rin) + ", 0, " + std::to_string(bank) + ", 4 KiB, 0", "read", status);
  return bytes;
}

void writeFlashBlock(tTour& tour, tTourBoards& boards, uint8_t value, uint8_t verify,
                     uint8_t eraseFirst, int32_t expected) {
  const std::vector<uint8_t> bytes(kFlashBlock, value);
  const int32_t status =
      kqVyrBD_writeFlash(1, 0, 1, bytes.data(), kFlashBlock, verify, eraseFirst, boards.key);
  tour.call("kqVyrBD_writeFlash",
            "1, 0, 1, 4 KiB of " + hexText(value, 2) + ", " + std::to_string(verify) + ", " +
                std::to_string(eraseFirst) + ", key",
            expected == 0 ? "written" : "refused", status, expected);
}

// Reads a register of the board that has just come back, as its new image shows it.
void showRegister(tTour& tour, uint32_t rin, uint32_t offset, const char* name, uint32_t expected) {
  uint32_t value = 0;
  const int32_t status = kqVyrBD_readBar32(rin, offset, &value);
  tour.call("kqVyrBD_readBar32", std::to_string(rin) + ", " + hexText(offset, 3),
            std::string(name) + " " + hexText(value), status);
  tour.check(std::string(name) + " is " + hexText(expected), value == expected);
}

// The board drops off the bus when its reconfiguration starts and comes back with the new
// image: the first call after it does not find the board, a later one does.
void followReconfiguration(tTour& tour, uint32_t rin) {
  double temperature = 0.0;
  const int32_t status = kqVyrBD_readTemperature(rin, 0, &temperature);
  tour.call("kqVyrBD_readTemperature", std::to_string(rin) + ", 0",
            status == KQVYRBD_STATUS_BOARD_NOT_FOUND ? "the board is away" : "the board is back",
            status, KQVYRBD_STATUS_BOARD_NOT_FOUND, {0});
  const tBoardWait wait = waitForBoard(rin, std::chrono::seconds(10));
  tour.check("board " + std::to_string(rin) + " found again after " +
                 std::to_string(wait.elapsed.count()) + " ms",
             wait.found);
}

}  // namespace

void tourFlash(tTour& tour, tTourBoards& boards) {
  tour.step("Flash",
            {"Flash behaves like flash: a clear sets every bit of its sectors to 1 (bytes read "
             "0xFF) and a write can only turn bits to 0. The two flash parameters are the "
             "driver's; on a simulated board they are an offset and a bank (here bank 1)."});
  int32_t status = kqVyrBD_clearFlash(1, 0, 1, 64 * 1024, 0, boards.key);
  tour.call("kqVyrBD_clearFlash", "1, 0, 1, 64 KiB, 0, key", "cleared", status);
  tour.check("the cleared flash reads 0xFF", allBytesAre(readFlashBlock(tour, 1, 1), 0xFF));
  writeFlashBlock(tour, boards, 0xF0, 0, 0, 0);
  tour.check("the flash holds 0xF0", allBytesAre(readFlashBlock(tour, 1, 1), 0xF0));
  writeFlashBlock(tour, boards, 0x3C, 0, 0, 0);
  tour.check("without a clear it holds 0x30 = 0xF0 AND 0x3C",
             allBytesAre(readFlashBlock(tour, 1, 1), 0x30));
  writeFlashBlock(tour, boards, 0xFF, 1, 0, kDriverStatusFlashVerifyFailed);
  writeFlashBlock(tour, boards, 0xA5, 0, 1, 0);
  tour.check("erased first, it holds 0xA5", allBytesAre(readFlashBlock(tour, 1, 1), 0xA5));
  tour.remark(
      "With its first flag a simulated board verifies a write (-420012: bits that were already "
      "0); with the second it erases the sectors first.");
}

void tourCpld(tTour& tour, tTourBoards& boards) {
  tour.step("The CPLD",
            {"kqVyrBD_flashCpld hands CPLD data to the board; the library never looks into it. "
             "A simulated board checks the data's header and checksum and then shows its version "
             "in register 0x01C."});
  const auto data = makeImage(kCpldDataMagic, 0x00000200, std::vector<uint8_t>(4096, 0x5A));
  int32_t status =
      kqVyrBD_flashCpld(1, data.data(), static_cast<uint32_t>(data.size()), boards.key);
  tour.call("kqVyrBD_flashCpld", "1, CPLD data version 0x200, key", "programmed", status);
  showRegister(tour, 1, board::kRegCpldVersion, "CPLD version", 0x00000200);
  auto damaged = data;
  damaged.back() ^= 0x01;
  status = kqVyrBD_flashCpld(1, damaged.data(), static_cast<uint32_t>(damaged.size()), boards.key);
  tour.call("kqVyrBD_flashCpld", "1, damaged CPLD data, key", "refused", status,
            kDriverStatusImageChecksumMismatch);
}

void tourImageFromSdram(tTour& tour, tTourBoards& boards) {
  tour.step("A new FPGA image from SDRAM",
            {"kqVyrBD_writeFpgaImageToSdram puts an image where the driver keeps images (a "
             "simulated board: SDRAM 0x18000000); kqVyrBD_reconfigurePCIeDeviceFromSdram starts "
             "it. The call returns as soon as the driver has the request; the board then leaves "
             "the bus and comes back with the new image."});
  const auto image = makeImage(kFpgaImageMagic, 0x00020001, std::vector<uint8_t>(256 * 1024, 0x6B));
  int32_t status = kqVyrBD_writeFpgaImageToSdram(
      1, image.data(), static_cast<uint32_t>(image.size()), 1, boards.key);
  tour.call("kqVyrBD_writeFpgaImageToSdram", "1, image version 0x00020001, 1, key", "written",
            status);
  status = kqVyrBD_reconfigurePCIeDeviceFromSdram(1, board::kFpgaImageAddress, boards.key);
  tour.call("kqVyrBD_reconfigurePCIeDeviceFromSdram", "1, 0x18000000, key", "reconfiguring",
            status);
  followReconfiguration(tour, 1);
  showRegister(tour, 1, board::kRegImageSource, "image source", board::kImageSourceSdram);
  showRegister(tour, 1, board::kRegImageVersion, "image version", 0x00020001);
  showRegister(tour, 1, board::kRegScratchFirst, "scratch register", 0);
  tour.remark("The new image started from reset: the scratch register written earlier is 0 again.");
}

void tourImageFromFlash(tTour& tour, tTourBoards& boards) {
  tour.step("A new FPGA image from flash",
            {"Board 2 gets an image in flash bank 2 and reconfigures from there."});
  const auto image = makeImage(kFpgaImageMagic, 0x00030000, std::vector<uint8_t>(64 * 1024, 0x3E));
  const auto length = static_cast<uint32_t>(image.size());
  int32_t status = kqVyrBD_clearFlash(2, 0, 2, length, 0, boards.key);
  tour.call("kqVyrBD_clearFlash", "2, 0, 2, " + std::to_string(length) + ", 0, key", "cleared",
            status);
  status = kqVyrBD_writeFlash(2, 0, 2, image.data(), length, 1, 0, boards.key);
  tour.call("kqVyrBD_writeFlash", "2, 0, 2, image version 0x00030000, 1, 0, key", "written",
            status);
  status = kqVyrBD_reconfigurePCIeDeviceFromFlash(2, 0, 2, boards.key);
  tour.call("kqVyrBD_reconfigurePCIeDeviceFromFlash", "2, 0, 2, key", "reconfiguring", status);
  followReconfiguration(tour, 2);
  showRegister(tour, 2, board::kRegImageSource, "image source", board::kImageSourceFlash);
  showRegister(tour, 2, board::kRegImageVersion, "image version", 0x00030000);
}

void tourMistakes(tTour& tour, tTourBoards& boards) {
  tour.step("Mistakes",
            {"What an application sees when something is wrong: the library's own codes for a "
             "board it cannot find or an argument it refuses, the board's codes for a request it "
             "refuses."});
  double temperature = 0.0;
  int32_t status = kqVyrBD_readTemperature(3, 0, &temperature);
  tour.call("kqVyrBD_readTemperature", "3, 0", "no board has RIN 3", status,
            KQVYRBD_STATUS_BOARD_NOT_FOUND);
  const uint8_t byte = 0;
  status = kqVyrBD_writeSdram(1, 0, &byte, 0, boards.key);
  tour.call("kqVyrBD_writeSdram", "1, 0, 0 bytes, key", "refused by the library", status,
            KQVYRBD_STATUS_INVALID_PARAMETER);
  status = kqVyrBD_reconfigurePCIeDeviceFromSdram(1, 0, boards.key);
  tour.call("kqVyrBD_reconfigurePCIeDeviceFromSdram", "1, 0x00000000, key", "no image there",
            status, kDriverStatusBadImageHeader);
  showRegister(tour, 1, board::kRegImageSource, "image source", board::kImageSourceSdram);
  tour.remark("The refused reconfiguration changed nothing: board 1 still runs its SDRAM image.");
}

}  // namespace kqvexilbdu::tool
