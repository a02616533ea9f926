// image make: FPGA images and CPLD data in the format that simulated boards load.
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/dataFiles.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/cli/optionValues.h"
#include "tools/kqvyrbd/cli/suggestions.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// The largest image a simulated board takes: an FPGA image fills at most the SDRAM from
// where the driver places it, CPLD data at most the CPLD's 1 MiB; both with their header.
constexpr uint64_t kMaxFpgaImage = kFpgaImageRegion.size;
constexpr uint64_t kMaxCpldData = kCpldData.size;

constexpr tOptionDescription kImageOptions[] = {
    {&opt::kKind, eOptionKind::kRequired, "fpga or cpld"},
    {&opt::kImageVersion, eOptionKind::kOptional,
     "the version the board shows once loaded (default 0x00020000)"},
    {&opt::kIn, eOptionKind::kOptional, "the payload ('-' for stdin)"},
    {&opt::kSize, eOptionKind::kOptional, "a generated payload of N bytes instead of --in"},
    {&opt::kOut, eOptionKind::kRequired, "where to write the image"},
};

// A payload that differs from byte to byte, for images that only need to be well formed.
std::vector<uint8_t> generatedPayload(uint64_t size) {
  std::vector<uint8_t> payload(size);
  uint32_t state = 0x2545F491;
  for (auto& byte : payload) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return payload;
}

uint64_t payloadSize(const tArguments& arguments, bool fpga, uint64_t maxPayload) {
  const uint64_t size = arguments.number(opt::kSize, UINT64_MAX);
  if (size <= maxPayload) return size;
  throw tUsageError("--size " + std::string(*arguments.text(opt::kSize)) + " makes " +
                    (fpga ? "an FPGA image" : "CPLD data") + " of " +
                    std::to_string(size + sizeof(emu::tImageHeader)) +
                    " bytes with its header; a simulated board takes at most " +
                    std::to_string(maxPayload + sizeof(emu::tImageHeader)) + ": use --size " +
                    std::to_string(maxPayload) + " or less");
}

void runImageMake(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const std::string_view kind = arguments.requiredText(opt::kKind);
  if (kind != kImageKindChoices[0] && kind != kImageKindChoices[1]) {
    throw tUsageError("unknown image kind '" + std::string(kind) + "': choose " +
                      choiceText(kImageKindChoices) + didYouMean(kind, kImageKindChoices));
  }
  const uint32_t version = arguments.number32(opt::kImageVersion, 0x00020000);
  if (arguments.has(opt::kIn) == arguments.has(opt::kSize)) {
    throw tUsageError("give the payload with --in FILE or --size N (one of them)");
  }
  const bool fpga = kind == "fpga";
  const uint64_t maxPayload = (fpga ? kMaxFpgaImage : kMaxCpldData) - sizeof(emu::tImageHeader);
  const auto payload = arguments.has(opt::kIn)
                           ? readInputFile(arguments.requiredText(opt::kIn), maxPayload,
                                           fpga ? "an FPGA image of a simulated board"
                                                : "the CPLD data of a simulated board")
                           : generatedPayload(payloadSize(arguments, fpga, maxPayload));
  const uint32_t magic = fpga ? emu::kFpgaImageMagic : emu::kCpldDataMagic;
  const auto image = emu::makeImage(magic, version, payload);
  writeOutputFile(arguments.requiredText(opt::kOut), image);

  iReport& report = context.report();
  report.field("kind", tValue::text(std::string(kind)));
  report.field("imageVersion", tValue::hex(version));
  report.field("payloadLength", tValue::count(payload.size(), "bytes"));
  report.field("crc", tValue::hex(emu::crc32(0, payload)));
  report.field("out", tValue::text(std::string(arguments.requiredText(opt::kOut))));
}

}  // namespace

const tCommandDescription kImageMakeCommand = {
    "image",
    "make",
    "make an FPGA image or CPLD data file",
    "Wraps a payload in the header that simulated boards check (magic, version, length,\n"
    "CRC-32), for 'fpga load', 'flash write' followed by 'reconfigure flash', and\n"
    "'cpld program'. Needs no board. It makes only what a simulated board takes: an FPGA\n"
    "image of at most 128 MiB, CPLD data of at most 1 MiB, header (16 bytes) included.\n\n"
    "Examples:\n  kqvyrbd image make --kind fpga --image-version 0x00020001 --size 256K --out "
    "design.img\n"
    "  kqvyrbd image make --kind cpld --image-version 0x200 --in cpld.bin --out cpld.img",
    kImageOptions,
    kNeedsNothing,
    runImageMake};

}  // namespace kqvexilbdu::tool
