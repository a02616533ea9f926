// sdram read/write and stream read/write: blocks of data between files and the board.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/commandContext.h"
#include "tools/kqvyrbd/commands.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kSdramReadOptions[] = {
    {"--address", eOptionKind::kRequired, "A", "the SDRAM address"},
    {"--length", eOptionKind::kRequired, "L", "how much to read (K and M allowed)"},
    {"--out", eOptionKind::kOptional, "FILE", "write the data to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kSdramWriteOptions[] = {
    {"--address", eOptionKind::kRequired, "A", "the SDRAM address"},
    {"--in", eOptionKind::kRequired, "FILE", "the data to write ('-' for stdin)"},
};

void runSdramRead(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const uint32_t address = arguments.number32("--address", eNumberStyle::kSize);
  const uint32_t length = arguments.number32("--length", eNumberStyle::kSize);
  context.checkReadDestination(length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  tReadBuffer data(length);
  const int32_t status = kqVyrBD_readSdram(*rin, address, data.data(), length);
  context.report().field("address", tValue::hex(address));
  context.report().field("length", tValue::count(length, "bytes"));
  context.reportStatus(status);
  if (status >= 0) context.deliverData(data.first(length), address);
}

void runSdramWrite(tCommandContext& context) {
  const uint32_t address = context.arguments().number32("--address", eNumberStyle::kSize);
  tUpload upload;
  if (!context.prepareUpload(upload)) return;
  const int32_t status =
      kqVyrBD_writeSdram(upload.rin, address, upload.bytes(), upload.length(), upload.key.text());
  context.report().field("address", tValue::hex(address));
  context.report().field("length", tValue::count(upload.length(), "bytes"));
  context.reportStatus(status);
}

constexpr tOptionDescription kStreamReadOptions[] = {
    {"--param1", eOptionKind::kOptional, "P", "first stream parameter (default 0)"},
    {"--param2", eOptionKind::kOptional, "P", "second stream parameter (default 0)"},
    {"--param3", eOptionKind::kOptional, "P", "third stream parameter (default 0)"},
    {"--length", eOptionKind::kOptional, "L", "read at most L bytes (default 4096; 0 allowed)"},
    {"--out", eOptionKind::kOptional, "FILE", "write the bytes read to FILE ('-' for stdout)"},
};

constexpr tOptionDescription kStreamWriteOptions[] = {
    {"--param1", eOptionKind::kOptional, "P", "first stream parameter (default 0)"},
    {"--param2", eOptionKind::kOptional, "P", "second stream parameter (default 0)"},
    {"--param3", eOptionKind::kOptional, "P", "third stream parameter (default 0)"},
    {"--in", eOptionKind::kRequired, "FILE", "the bytes to write ('-' for stdin)"},
    {"--flag", eOptionKind::kOptional, "F", "the stream flag, 0 to 255 (default 0)"},
};

struct tStreamParameters {
  uint32_t first, second, third;
};

tStreamParameters streamParameters(const tArguments& arguments) {
  return {arguments.number32("--param1", eNumberStyle::kPlain, 0),
          arguments.number32("--param2", eNumberStyle::kPlain, 0),
          arguments.number32("--param3", eNumberStyle::kPlain, 0)};
}

void reportStream(iReport& report, const tStreamParameters& stream) {
  report.field("param1", tValue::count(stream.first));
  report.field("param2", tValue::count(stream.second));
  report.field("param3", tValue::count(stream.third));
}

void runStreamRead(tCommandContext& context) {
  const tStreamParameters stream = streamParameters(context.arguments());
  const uint32_t length = context.arguments().number32("--length", eNumberStyle::kSize, 4096);
  context.checkReadDestination(length);
  const auto rin = context.selectBoard();
  if (!rin) return;
  tReadBuffer data(length);
  uint32_t bytesRead = 0;
  const int32_t status = kqVyrBD_readByteStream(*rin, stream.first, stream.second, stream.third,
                                                data.data(), length, &bytesRead);
  reportStream(context.report(), stream);
  context.report().field("bytesRead", tValue::count(bytesRead));
  context.reportStatus(status);
  if (status >= 0) context.deliverData(data.first(std::min(bytesRead, length)), 0);
}

void runStreamWrite(tCommandContext& context) {
  const tStreamParameters stream = streamParameters(context.arguments());
  const uint8_t flag = context.arguments().flag8("--flag");
  tUpload upload;
  if (!context.prepareUpload(upload)) return;
  const int32_t status =
      kqVyrBD_writeByteStream(upload.rin, stream.first, stream.second, stream.third, upload.bytes(),
                              upload.length(), flag, upload.key.text());
  reportStream(context.report(), stream);
  context.report().field("length", tValue::count(upload.length(), "bytes"));
  context.reportStatus(status);
}

}  // namespace

const tCommandDescription kSdramReadCommand = {
    "sdram",
    "read",
    "read SDRAM into a file",
    "Reads L bytes of SDRAM at address A. Without --out the bytes are shown as a dump (at\n"
    "most 4096 of them). A simulated board has 512 MiB of SDRAM, blank (0x00) until written.\n\n"
    "Examples:\n  kqvyrbd sdram read --rin 1 --address 0x100000 --length 1M --out data.bin\n"
    "  kqvyrbd sdram read --rin 1 --address 0 --length 64",
    kSdramReadOptions,
    kUsesBoards | kSelectsBoard,
    runSdramRead};

const tCommandDescription kSdramWriteCommand = {
    "sdram",
    "write",
    "write a file into SDRAM",
    "Writes the whole of FILE to SDRAM at address A, in one request.\n\n"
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
    "first out, and answers +420101 (a warning) when the stream is empty.\n\n"
    "Example:\n  kqvyrbd stream read --rin 1 --param1 3 --out reply.bin",
    kStreamReadOptions,
    kUsesBoards | kSelectsBoard,
    runStreamRead};

const tCommandDescription kStreamWriteCommand = {
    "stream",
    "write",
    "write a file to a byte stream",
    "Writes the whole of FILE to the byte stream that the three parameters select. On a\n"
    "simulated board a nonzero --flag drops what the stream held before.\n\n"
    "Example:\n  kqvyrbd stream write --rin 1 --param1 3 --in message.txt --key-env BOARD_KEY",
    kStreamWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runStreamWrite};

}  // namespace kqvexilbdu::tool
