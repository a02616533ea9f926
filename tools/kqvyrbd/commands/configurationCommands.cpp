// cpld program, fpga load and reconfigure flash|sdram.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/boardWait.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/flashPlace.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/validate/keptArea.h"

namespace kqvexilbdu::tool {
namespace {

constexpr uint64_t kMaxTimeoutMs = 3600ull * 1000;

constexpr tOptionDescription kCpldOptions[] = {
    {&opt::kIn, eOptionKind::kRequired, "the CPLD data ('-' for stdin)"},
};

constexpr tOptionDescription kFpgaOptions[] = {
    {&opt::kIn, eOptionKind::kRequired, "the FPGA image ('-' for stdin)"},
    {&opt::kFlag, eOptionKind::kOptional,
     "imageFlag, 0 to 255, to the driver unchanged (simulated board: check the image first)"},
};

void runCpldProgram(tCommandContext& context) {
  tUpload upload;
  context.openInput(upload.input, kCpldData);
  if (!context.prepareUpload(upload)) return;
  const auto data = upload.whole();
  const auto length = static_cast<uint32_t>(data.size());
  int32_t status = 0;
  {
    const tElapsedTime elapsed(context.progressAllowed(), "cpld program");
    status = kqVyrBD_flashCpld(upload.rin, data.data(), length, upload.key.text());
  }
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(status);
}

void runFpgaLoad(tCommandContext& context) {
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  tUpload upload;
  context.openInput(upload.input, kFpgaImageRegion);
  if (!context.prepareUpload(upload)) return;
  const auto data = upload.whole();
  putBackKeptAreaFirst(context, upload.rin, upload.key.text(), emu::board::kFpgaImageAddress,
                       data.size());
  const auto length = static_cast<uint32_t>(data.size());
  int32_t status = 0;
  {
    const tElapsedTime elapsed(context.progressAllowed(), "fpga load");
    status =
        kqVyrBD_writeFpgaImageToSdram(upload.rin, data.data(), length, flag, upload.key.text());
  }
  context.report().field("length", tValue::count(length, "bytes"));
  context.report().field("flag", tValue::count(flag));
  context.reportStatus(status);
}

constexpr tOptionDescription kReconfigureFlashOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "first parameter: the image's offset in the bank"},
    {&opt::kBank, eOptionKind::kRequired, "second parameter: the flash bank"},
    {&opt::kNoWait, eOptionKind::kOptional, "return without waiting for the board"},
    {&opt::kTimeout, eOptionKind::kOptional, "wait at most MS milliseconds (default 10000)"},
};

constexpr tOptionDescription kReconfigureSdramOptions[] = {
    {&opt::kAddress, eOptionKind::kRequired, "the parameter: the image's SDRAM address"},
    {&opt::kNoWait, eOptionKind::kOptional, "return without waiting for the board"},
    {&opt::kTimeout, eOptionKind::kOptional, "wait at most MS milliseconds (default 10000)"},
};

// The library returns as soon as the driver has taken the request; the board then drops
// off the bus. Unless told otherwise, wait until the library finds it again, so that the
// next command (or the script's next line) meets a board that is there.
void awaitBoard(tCommandContext& context, uint32_t rin) {
  const auto timeout =
      std::chrono::milliseconds(context.arguments().number(opt::kTimeout, kMaxTimeoutMs, 10000));
  const tBoardWait wait = waitForBoard(rin, timeout);
  iReport& report = context.report();
  report.field("foundAgain", tValue::flag(wait.found));
  report.field("waitedMs", tValue::count(static_cast<uint64_t>(wait.elapsed.count())));
  if (!wait.found) {
    context.reportStatus(wait.lastStatus, "searchStatus");
    if (wait.interrupted) report.note("Interrupted while waiting for the board.");
  }
}

void runReconfigureFlash(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const uint32_t offset = arguments.number32(opt::kOffset);
  const uint32_t bank = arguments.number32(opt::kBank);
  checkFlashFits(context, {offset, bank}, 1);         // the image's first byte, at least
  arguments.number(opt::kTimeout, kMaxTimeoutMs, 0);  // checked up front
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  const int32_t status = kqVyrBD_reconfigurePCIeDeviceFromFlash(*rin, offset, bank, key.text());
  context.report().field("offset", tValue::hex(offset));
  context.report().field("bank", tValue::count(bank));
  context.reportStatus(status);
  if (status >= 0 && !arguments.has(opt::kNoWait)) awaitBoard(context, *rin);
}

void runReconfigureSdram(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const uint32_t address = arguments.number32(opt::kAddress);
  context.checkFits(kSdram, address, 1);              // the image's first byte, at least
  arguments.number(opt::kTimeout, kMaxTimeoutMs, 0);  // checked up front
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  // The image from `address` on, as far as it may reach.
  putBackKeptAreaFirst(context, *rin, key.text(), address, emu::board::kSdramSize);
  const int32_t status = kqVyrBD_reconfigurePCIeDeviceFromSdram(*rin, address, key.text());
  context.report().field("address", tValue::hex(address));
  context.reportStatus(status);
  if (status >= 0 && !arguments.has(opt::kNoWait)) awaitBoard(context, *rin);
}

}  // namespace

const tCommandDescription kCpldProgramCommand = {
    "cpld",
    "program",
    "program the CPLD from a file",
    "Sends the whole of FILE to the board's CPLD. A simulated board takes CPLD data made by\n"
    "'kqvyrbd image make --kind cpld' and shows its version in register 0x01C.\n\n"
    "Example:\n  kqvyrbd cpld program --rin 1 --in cpld.img --key-file board.key",
    kCpldOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runCpldProgram};

const tCommandDescription kFpgaLoadCommand = {
    "fpga",
    "load",
    "write an FPGA image file into SDRAM",
    "Writes the whole of FILE into the board's SDRAM, where the driver places images (a\n"
    "simulated board: at 0x18000000). Then 'reconfigure sdram' starts it.\n\n"
    "Example:\n  kqvyrbd fpga load --rin 1 --in design.img --flag 1 --key-file board.key",
    kFpgaOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFpgaLoad};

const tCommandDescription kReconfigureFlashCommand = {
    "reconfigure",
    "flash",
    "reconfigure the PCIe device from flash",
    "Asks the board to load the image in flash at offset O of bank B. The board leaves the\n"
    "bus and comes back with the new image; the tool waits until the library finds it again\n"
    "(unless --no-wait) and reports how long that took.\n\n"
    "Example:\n  kqvyrbd reconfigure flash --rin 1 --bank 2 --offset 0 --key-file board.key",
    kReconfigureFlashOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runReconfigureFlash};

const tCommandDescription kReconfigureSdramCommand = {
    "reconfigure",
    "sdram",
    "reconfigure the PCIe device from SDRAM",
    "Asks the board to load the image at SDRAM address A (0x18000000 after 'fpga load' on a\n"
    "simulated board), then waits until the library finds the board again (unless\n"
    "--no-wait).\n\n"
    "Example:\n  kqvyrbd reconfigure sdram --rin 1 --address 0x18000000 --key-file board.key",
    kReconfigureSdramOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runReconfigureSdram};

}  // namespace kqvexilbdu::tool
