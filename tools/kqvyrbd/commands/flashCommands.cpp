// flash read, write, clear and update. The two flash parameters and the flags go to the
// driver unchanged; on a simulated board the parameters are a byte offset and the bank
// (0 to 3) it lies in, and the flags mean what sim/README.md says.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/flashPlace.h"
#include "tools/kqvyrbd/board/transfer.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/library/boardModel.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kFlashReadOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "flashParam1: the offset in the bank"},
    {&opt::kBank, eOptionKind::kRequired, "flashParam2: the bank"},
    {&opt::kLength, eOptionKind::kRequired, "how much to read (K and M allowed)"},
    {&opt::kFlag, eOptionKind::kOptional,
     "flashFlag, 0 to 255, to the driver unchanged (simulated board: no meaning)"},
    {&opt::kOut, eOptionKind::kOptional, "write the data to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kFlashWriteOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "flashParam1: the offset in the bank"},
    {&opt::kBank, eOptionKind::kRequired, "flashParam2: the bank"},
    {&opt::kIn, eOptionKind::kRequired, "the data to write ('-' for stdin)"},
    {&opt::kFlag, eOptionKind::kOptional,
     "flashFlag, 0 to 255, to the driver unchanged (simulated board: nonzero verifies)"},
    {&opt::kFlag2, eOptionKind::kOptional,
     "flashFlag2, 0 to 255, to the driver unchanged (simulated board: nonzero erases first)"},
    {&opt::kNoVerify, eOptionKind::kOptional,
     "do not read the flash back to compare it with FILE (it is, by default)"},
    {&opt::kVerify, eOptionKind::kOptional, "read back and compare, as by default"},
};

constexpr tOptionDescription kFlashClearOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "flashParam1: the offset in the bank"},
    {&opt::kBank, eOptionKind::kRequired, "flashParam2: the bank"},
    {&opt::kLength, eOptionKind::kRequired, "how much to clear (K and M allowed)"},
    {&opt::kFlag, eOptionKind::kOptional,
     "flashFlag, 0 to 255, to the driver unchanged (simulated board: nonzero clears the bank)"},
};

constexpr tOptionDescription kFlashUpdateOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "flashParam1: the offset in the bank"},
    {&opt::kBank, eOptionKind::kRequired, "flashParam2: the bank"},
    {&opt::kIn, eOptionKind::kRequired, "the new contents ('-' for stdin)"},
    {&opt::kFlag, eOptionKind::kOptional,
     "flashFlag of the writes, to the driver unchanged (simulated board: nonzero verifies)"},
};

void runFlashRead(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const auto length =
      static_cast<uint32_t>(context.arguments().numberIn(opt::kLength, 1, UINT32_MAX));
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  context.checkReadDestination(length);
  checkFlashFits(context, place, length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  tDataSink sink(context);
  tProgress progress(context.progressAllowed(), "flash read", length);
  const tTransferResult result =
      receiveFlash(*rin, place, length, flag, progress,
                   [&](std::span<const uint8_t> bytes) { sink.write(bytes); });
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(result.status);
  reportTransfer(context.report(), result, length, "read from flash");
  if (result.status >= 0) sink.complete(place.offset);
}

void runFlashWrite(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  const uint8_t flag2 = context.arguments().flag8(opt::kFlag2);
  tUpload upload;
  context.openInput(upload.input, kFlashBank);
  if (const auto total = upload.input->knownLength()) checkFlashFits(context, place, *total);
  if (!context.prepareUpload(upload)) return;
  // A write over flash that was not cleared keeps the AND of old and new and the driver
  // answers success all the same: only a read-back shows it.
  const bool verify = !context.arguments().has(opt::kNoVerify);
  // Read back needs the data again; a pipe is read whole for it.
  if (verify) upload.whole();
  const tTransferResult result = writeFlash(context, upload, place, flag, flag2);
  reportPlace(context.report(), place);
  const auto total = upload.input->knownLength();
  if (total) context.report().field("length", tValue::count(*total, "bytes"));
  context.reportStatus(result.status);
  if (!verify || result.status < 0 || result.interrupted) {
    reportTransfer(context.report(), result, total, "written to flash");
    return;
  }
  reportMoved(context.report(), result);
  verifyFlash(context, upload, place);
}

void runFlashClear(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  // The library refuses to clear nothing, also where the flag clears the whole bank.
  const auto length =
      static_cast<uint32_t>(context.arguments().numberIn(opt::kLength, 1, UINT32_MAX));
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  // A simulated board's flag clears the whole bank whatever the range says.
  const bool wholeBank = flag != 0 && context.simulatedBoards() != nullptr;
  checkFlashFits(context, wholeBank ? tFlashPlace{0, place.bank} : place, wholeBank ? 0 : length);
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  int32_t status = 0;
  {
    const tElapsedTime elapsed(context.progressAllowed(), "flash clear");
    status = kqVyrBD_clearFlash(*rin, place.offset, place.bank, length, flag, key.text());
  }
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(status);
}

void runFlashUpdate(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  tUpload upload;
  context.openInput(upload.input, kFlashBank);
  const uint64_t length = upload.whole().size();
  checkFlashFits(context, place, length);
  if (!context.prepareUpload(upload)) return;
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(length, "bytes"));
  if (updateFlash(context, upload, place, flag)) context.reportStatus(context.worstStatus());
}

}  // namespace

const tCommandDescription kFlashReadCommand = {
    "flash",
    "read",
    "read flash into a file",
    "Reads L bytes of flash, in calls of 4 MiB. A simulated board has 4 banks of 64 MiB in\n"
    "64 KiB sectors; erased flash reads 0xFF.\n\n"
    "Example:\n  kqvyrbd flash read --rin 1 --bank 2 --offset 0 --length 64K --out bank2.bin",
    kFlashReadOptions,
    kUsesBoards | kSelectsBoard,
    runFlashRead};

const tCommandDescription kFlashWriteCommand = {
    "flash",
    "write",
    "write a file into flash",
    "Writes the whole of FILE into flash, in calls of 4 MiB (in one call with --flag2, which\n"
    "on a simulated board erases the sectors each call touches). Flash only clears bits: on a\n"
    "simulated board each byte becomes old AND new, so clear the area first, or use\n"
    "'flash update', which clears, writes and verifies in one step. The flash is then read\n"
    "back and compared with FILE: a difference fails (exit 2), naming the first differing\n"
    "offset and how many bytes differ. --no-verify leaves the read-back out.\n\n"
    "Example:\n  kqvyrbd flash write --rin 1 --bank 2 --offset 0 --in image.bin "
    "--key-file board.key",
    kFlashWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFlashWrite};

const tCommandDescription kFlashClearCommand = {
    "flash",
    "clear",
    "clear an area of flash",
    "Clears L bytes of flash in one call; a simulated board erases to 0xFF every whole 64 KiB\n"
    "sector that the range touches. With --flag 1 a simulated board erases the whole bank\n"
    "and ignores O and L; L must still be 1 or more, as the library refuses a length of 0.\n\n"
    "Example:\n  kqvyrbd flash clear --rin 1 --bank 2 --offset 0 --length 1M --key-file board.key",
    kFlashClearOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFlashClear};

const tCommandDescription kFlashUpdateCommand = {
    "flash",
    "update",
    "clear, write and verify an area of flash in one step",
    "Replaces the flash at O with the contents of FILE: clears the 64 KiB sectors that the\n"
    "range touches, writes FILE, reads it back and compares, with progress on a terminal.\n"
    "Bytes of those sectors outside the range are read first and written back, so nothing\n"
    "else in the bank changes. A read-back that differs fails (exit 2), naming the first\n"
    "differing offset and how many bytes differ.\n\n"
    "Example:\n  kqvyrbd flash update --rin 1 --bank 2 --offset 0 --in image.bin --key-file "
    "board.key",
    kFlashUpdateOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFlashUpdate};

}  // namespace kqvexilbdu::tool
