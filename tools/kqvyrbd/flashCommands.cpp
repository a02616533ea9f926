// flash read, write and clear. The two flash parameters go to the driver unchanged; on a
// simulated board they are a byte offset and the bank (0 to 3) it lies in.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/commandContext.h"
#include "tools/kqvyrbd/commands.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kFlashReadOptions[] = {
    {"--offset", eOptionKind::kRequired, "O", "first flash parameter: the offset in the bank"},
    {"--bank", eOptionKind::kRequired, "B", "second flash parameter: the bank"},
    {"--length", eOptionKind::kRequired, "L", "how much to read (K and M allowed)"},
    {"--flag", eOptionKind::kOptional, "F", "the read flag, 0 to 255 (default 0)"},
    {"--out", eOptionKind::kOptional, "FILE", "write the data to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kFlashWriteOptions[] = {
    {"--offset", eOptionKind::kRequired, "O", "first flash parameter: the offset in the bank"},
    {"--bank", eOptionKind::kRequired, "B", "second flash parameter: the bank"},
    {"--in", eOptionKind::kRequired, "FILE", "the data to write ('-' for stdin)"},
    {"--flag", eOptionKind::kOptional, "F", "first write flag (simulated board: verify)"},
    {"--flag2", eOptionKind::kOptional, "F", "second write flag (simulated board: erase first)"},
};

constexpr tOptionDescription kFlashClearOptions[] = {
    {"--offset", eOptionKind::kRequired, "O", "first flash parameter: the offset in the bank"},
    {"--bank", eOptionKind::kRequired, "B", "second flash parameter: the bank"},
    {"--length", eOptionKind::kRequired, "L", "how much to clear (K and M allowed)"},
    {"--flag", eOptionKind::kOptional, "F", "the clear flag (simulated board: whole bank)"},
};

struct tFlashPlace {
  uint32_t offset, bank;
};

tFlashPlace flashPlace(const tArguments& arguments) {
  return {arguments.number32("--offset", eNumberStyle::kSize), arguments.number32("--bank")};
}

void reportPlace(iReport& report, const tFlashPlace& place) {
  report.field("offset", tValue::hex(place.offset));
  report.field("bank", tValue::count(place.bank));
}

void runFlashRead(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const uint32_t length = context.arguments().number32("--length", eNumberStyle::kSize);
  const uint8_t flag = context.arguments().flag8("--flag");
  context.checkReadDestination(length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  tReadBuffer data(length);
  const int32_t status =
      kqVyrBD_readFlash(*rin, place.offset, place.bank, data.data(), length, flag);
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(status);
  if (status >= 0) context.deliverData(data.first(length), place.offset);
}

void runFlashWrite(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const uint8_t flag = context.arguments().flag8("--flag");
  const uint8_t flag2 = context.arguments().flag8("--flag2");
  tUpload upload;
  if (!context.prepareUpload(upload)) return;
  const int32_t status = kqVyrBD_writeFlash(upload.rin, place.offset, place.bank, upload.bytes(),
                                            upload.length(), flag, flag2, upload.key.text());
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(upload.length(), "bytes"));
  context.reportStatus(status);
}

void runFlashClear(tCommandContext& context) {
  const tFlashPlace place = flashPlace(context.arguments());
  const uint32_t length = context.arguments().number32("--length", eNumberStyle::kSize);
  const uint8_t flag = context.arguments().flag8("--flag");
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  const int32_t status =
      kqVyrBD_clearFlash(*rin, place.offset, place.bank, length, flag, key.text());
  reportPlace(context.report(), place);
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(status);
}

}  // namespace

const tCommandDescription kFlashReadCommand = {
    "flash",
    "read",
    "read flash into a file",
    "Reads L bytes of flash. A simulated board has 4 banks of 64 MiB in 64 KiB sectors;\n"
    "erased flash reads 0xFF.\n\n"
    "Example:\n  kqvyrbd flash read --rin 1 --bank 2 --offset 0 --length 64K --out bank2.bin",
    kFlashReadOptions,
    kUsesBoards | kSelectsBoard,
    runFlashRead};

const tCommandDescription kFlashWriteCommand = {
    "flash",
    "write",
    "write a file into flash",
    "Writes the whole of FILE into flash. Flash only clears bits: on a simulated board each\n"
    "byte becomes old AND new, so clear the area first (flash clear, or --flag2 1).\n\n"
    "Example:\n  kqvyrbd flash write --rin 1 --bank 2 --offset 0 --in image.bin --key-file "
    "board.key",
    kFlashWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFlashWrite};

const tCommandDescription kFlashClearCommand = {
    "flash",
    "clear",
    "clear an area of flash",
    "Clears L bytes of flash; a simulated board erases to 0xFF every whole 64 KiB sector that\n"
    "the range touches (with --flag 1, the whole bank).\n\n"
    "Example:\n  kqvyrbd flash clear --rin 1 --bank 2 --offset 0 --length 1M --key-file board.key",
    kFlashClearOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runFlashClear};

}  // namespace kqvexilbdu::tool
