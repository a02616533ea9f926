// sdram read/write and stream read/write: blocks of data between files and the board, sent
// in chunks of a few MiB per call.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/transfer.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/validate/keptArea.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kSdramReadOptions[] = {
    {&opt::kAddress, eOptionKind::kRequired, "the SDRAM address"},
    {&opt::kLength, eOptionKind::kRequired, "how much to read (K and M allowed)"},
    {&opt::kOut, eOptionKind::kOptional, "write the data to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kSdramWriteOptions[] = {
    {&opt::kAddress, eOptionKind::kRequired, "the SDRAM address"},
    {&opt::kIn, eOptionKind::kRequired, "the data to write ('-' for stdin)"},
};

void runSdramRead(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const uint32_t address = arguments.number32(opt::kAddress);
  // A read of nothing is a mistake of the command line, as an empty write is.
  const auto length = static_cast<uint32_t>(arguments.numberIn(opt::kLength, 1, UINT32_MAX));
  context.checkReadDestination(length);
  context.checkFits(kSdram, address, length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  putBackKeptAreaFirst(context, *rin, nullptr, address, length);
  tDataSink sink(context);
  tProgress progress(context.progressAllowed(), "sdram read", length);
  const tTransferResult result = receiveInChunks(
      length, progress,
      [&](uint64_t offset, std::span<uint8_t> buffer, uint32_t& got) {
        got = static_cast<uint32_t>(buffer.size());
        return kqVyrBD_readSdram(*rin, static_cast<uint32_t>(address + offset), buffer.data(), got);
      },
      [&](std::span<const uint8_t> bytes) { sink.write(bytes); });
  context.report().field("address", tValue::hex(address));
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(result.status);
  reportTransfer(context.report(), result, length, "read from SDRAM");
  if (result.status >= 0) sink.complete(address);
}

void runSdramWrite(tCommandContext& context) {
  const uint32_t address = context.arguments().number32(opt::kAddress);
  tUpload upload;
  context.openInput(upload.input, kSdram);
  const auto total = upload.input->knownLength();
  if (total) context.checkFits(kSdram, address, *total);
  if (!context.prepareUpload(upload)) return;
  putBackKeptAreaFirst(context, upload.rin, upload.key.text(), address,
                       total.value_or(emu::board::kSdramSize));
  tProgress progress(context.progressAllowed(), "sdram write", total);
  const tTransferResult result =
      sendInChunks(*upload.input, progress, [&](uint64_t offset, std::span<const uint8_t> bytes) {
        // Data from a pipe shows its length only as it comes: check each chunk before it goes.
        context.checkFits(kSdram, address + offset, bytes.size());
        return kqVyrBD_writeSdram(upload.rin, static_cast<uint32_t>(address + offset), bytes.data(),
                                  static_cast<uint32_t>(bytes.size()), upload.key.text());
      });
  context.report().field("address", tValue::hex(address));
  if (total) context.report().field("length", tValue::count(*total, "bytes"));
  context.reportStatus(result.status);
  reportTransfer(context.report(), result, total, "written to SDRAM");
}

constexpr tOptionDescription kStreamReadOptions[] = {
    {&opt::kParam1, eOptionKind::kOptional, "first stream parameter (default 0)"},
    {&opt::kParam2, eOptionKind::kOptional, "second stream parameter (default 0)"},
    {&opt::kParam3, eOptionKind::kOptional, "third stream parameter (default 0)"},
    {&opt::kLength, eOptionKind::kOptional, "read at most L bytes (default 4096; 0 allowed)"},
    {&opt::kOut, eOptionKind::kOptional, "write the bytes read to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kStreamWriteOptions[] = {
    {&opt::kParam1, eOptionKind::kOptional, "first stream parameter (default 0)"},
    {&opt::kParam2, eOptionKind::kOptional, "second stream parameter (default 0)"},
    {&opt::kParam3, eOptionKind::kOptional, "third stream parameter (default 0)"},
    {&opt::kIn, eOptionKind::kRequired, "the bytes to write ('-' for stdin)"},
    {&opt::kFlag, eOptionKind::kOptional, "the stream flag, 0 to 255 (default 0)"},
};

struct tStreamParameters {
  uint32_t first, second, third;
};

tStreamParameters streamParameters(const tArguments& arguments) {
  return {arguments.number32(opt::kParam1, 0), arguments.number32(opt::kParam2, 0),
          arguments.number32(opt::kParam3, 0)};
}

void reportStream(iReport& report, const tStreamParameters& stream) {
  report.field("param1", tValue::count(stream.first));
  report.field("param2", tValue::count(stream.second));
  report.field("param3", tValue::count(stream.third));
}

void runStreamRead(tCommandContext& context) {
  const tStreamParameters stream = streamParameters(context.arguments());
  const uint32_t length = context.arguments().number32(opt::kLength, 4096);
  context.checkReadDestination(length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  tDataSink sink(context);
  tProgress progress(context.progressAllowed(), "stream read", length);
  const tTransferResult result = receiveInChunks(
      length, progress,
      [&](uint64_t, std::span<uint8_t> buffer, uint32_t& got) {
        return kqVyrBD_readByteStream(*rin, stream.first, stream.second, stream.third,
                                      buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
      },
      [&](std::span<const uint8_t> bytes) { sink.write(bytes); });
  reportStream(context.report(), stream);
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(result.status);
  reportTransfer(context.report(), result, length, "read from the stream");
  if (result.status >= 0) sink.complete(0);
}

void runStreamWrite(tCommandContext& context) {
  const tStreamParameters stream = streamParameters(context.arguments());
  const uint8_t flag = context.arguments().flag8(opt::kFlag);
  tUpload upload;
  if (!context.prepareUpload(upload)) return;
  tProgress progress(context.progressAllowed(), "stream write", upload.input->knownLength());
  const tTransferResult result =
      sendInChunks(*upload.input, progress, [&](uint64_t offset, std::span<const uint8_t> bytes) {
        // The flag (drop what the stream holds) belongs to the first chunk only.
        return kqVyrBD_writeByteStream(upload.rin, stream.first, stream.second, stream.third,
                                       bytes.data(), static_cast<uint32_t>(bytes.size()),
                                       offset == 0 ? flag : uint8_t{0}, upload.key.text());
      });
  reportStream(context.report(), stream);
  const auto total = upload.input->knownLength();
  if (total) context.report().field("length", tValue::count(*total, "bytes"));
  context.reportStatus(result.status);
  reportTransfer(context.report(), result, total, "written to the stream");
}

}  // namespace

const tCommandDescription kSdramReadCommand = {
    "sdram",
    "read",
    "read SDRAM into a file",
    "Reads L bytes of SDRAM at address A. Without --out the bytes are shown as a dump (at\n"
    "most 4096 of them). A simulated board has 512 MiB of SDRAM, blank (0x00) until written.\n"
    "The data moves in calls of 4 MiB, each written to FILE as it arrives; FILE is replaced\n"
    "only once the whole read has succeeded.\n\n"
    "Examples:\n  kqvyrbd sdram read --rin 1 --address 0x100000 --length 1M --out data.bin\n"
    "  kqvyrbd sdram read --rin 1 --address 0 --length 64",
    kSdramReadOptions,
    kUsesBoards | kSelectsBoard,
    runSdramRead};

const tCommandDescription kSdramWriteCommand = {
    "sdram",
    "write",
    "write a file into SDRAM",
    "Writes the whole of FILE to SDRAM at address A, in calls of 4 MiB. The file must fit in\n"
    "the board's SDRAM (512 MiB on a simulated board); it is checked before anything is\n"
    "sent. On a terminal a transfer that takes longer than half a second shows its progress\n"
    "on stderr; Ctrl-C stops it between two calls and says how much was written.\n\n"
    "Example:\n  kqvyrbd sdram write --rin 1 --address 0x100000 --in data.bin --key-file board.key",
    kSdramWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runSdramWrite};

const tCommandDescription kStreamReadCommand = {
    "stream",
    "read",
    "read from a byte stream",
    "Reads up to L bytes from the byte stream that the three parameters select. A simulated\n"
    "board loops each stream back: it returns what was written to the same stream, first in\n"
    "first out, and answers +420101 (a warning) when the stream is empty. Its streams live\n"
    "only while the boards do: a state directory does not keep them, so a run of the tool\n"
    "finds what an earlier run wrote gone; a program that writes and reads with the library\n"
    "sees the loopback (the demo shows it).\n\n"
    "Example:\n  kqvyrbd stream read --rin 1 --param1 3 --out reply.bin",
    kStreamReadOptions,
    kUsesBoards | kSelectsBoard,
    runStreamRead};

const tCommandDescription kStreamWriteCommand = {
    "stream",
    "write",
    "write a file to a byte stream",
    "Writes the whole of FILE to the byte stream that the three parameters select, in calls\n"
    "of 4 MiB. --flag goes to the driver with the first call; on a simulated board a nonzero\n"
    "flag drops what the stream held before.\n\n"
    "Example:\n  kqvyrbd stream write --rin 1 --param1 3 --in message.txt --key-env BOARD_KEY",
    kStreamWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runStreamWrite};

}  // namespace kqvexilbdu::tool
