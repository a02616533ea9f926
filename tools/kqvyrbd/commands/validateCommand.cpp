// validate: the checks a lab runs on a new or suspect board, on the boards named or every
// board. The exit code follows the verdicts: 0 when every check passed (or was skipped),
// 1 when the worst is a warning, 2 when a check failed.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/keptBytes.h"
#include "tools/kqvyrbd/board/keySource.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/exitCodes.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"
#include "tools/kqvyrbd/validate/validation.h"

namespace kqvexilbdu::tool {
namespace {

// The scratch area of the non-destructive SDRAM test: below the FPGA image area, where an
// image written to SDRAM is kept, and large enough for a steady bandwidth figure.
constexpr uint32_t kDefaultScratchAddress = 0x08000000;
constexpr uint32_t kDefaultScratchLength = 16u << 20;

constexpr tOptionDescription kValidateOptions[] = {
    {&opt::kSdramAddress, eOptionKind::kOptional,
     "the SDRAM scratch area's address (default 0x08000000)"},
    {&opt::kSdramLength, eOptionKind::kOptional,
     "the scratch area's length (default 16M; K and M allowed)"},
    {&opt::kDestructive, eOptionKind::kOptional,
     "test all of SDRAM and put nothing back (asks first)"},
    {&opt::kYes, eOptionKind::kOptional, "do not ask before --destructive"},
};

// The boards to check: the one --rin or --serial names, or every board the listing finds.
std::vector<tBoardInterface> pickValidatedBoards(tCommandContext& context) {
  std::vector<tBoardInterface> boards = listBoards(context.simulatedBoards());
  const tArguments& arguments = context.arguments();
  if (!arguments.has(opt::kRin) && !arguments.has(opt::kSerial)) return boards;
  const auto rin = context.selectBoard();
  if (!rin) return {};
  const tBoardInterface* found = findListedBoard(boards, *rin);
  if (found == nullptr) {
    context.reportStatus(KQVYRBD_STATUS_BOARD_NOT_FOUND);
    return {};
  }
  return {*found};
}

tSdramArea scratchArea(const tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  const tSdramArea area = {arguments.number32(opt::kSdramAddress, kDefaultScratchAddress),
                           arguments.number32(opt::kSdramLength, kDefaultScratchLength)};
  if (area.length == 0) throw tUsageError("--sdram-length must be at least 1 byte");
  context.checkFits(kSdram, area.address, area.length);
  return area;
}

// --destructive overwrites what the boards hold: asked on the terminal unless --yes.
void confirmDestructive(const tArguments& arguments, size_t boardCount) {
  if (arguments.has(opt::kYes)) return;
  if (!isTerminal(stdin)) {
    throw tUsageError(
        "--destructive overwrites all of SDRAM and asks first on a terminal; "
        "give --yes to go on without asking");
  }
  std::fprintf(stderr,
               "validate --destructive writes test patterns over all %s of SDRAM on %zu "
               "board%s; what SDRAM holds now is lost.\nType 'yes' to go on: ",
               mebibytes(emu::board::kSdramSize).c_str(), boardCount, boardCount == 1 ? "" : "s");
  std::fflush(stderr);
  if (readTypedLine(16) != "yes") {
    throw tToolError("not confirmed: nothing was checked and nothing was written");
  }
}

bool keySourceGiven(const tArguments& arguments) {
  return std::any_of(
      std::begin(kKeyOptions), std::end(kKeyOptions),
      [&](const tOptionDescription& option) { return arguments.has(*option.option); });
}

// The options of the checks, read and checked before any board is touched; `key` holds the
// key when a key source was given.
tValidateOptions readOptions(tCommandContext& context, tKey& key) {
  const tArguments& arguments = context.arguments();
  tValidateOptions options;
  options.simulated = context.simulatedBoards() != nullptr;
  options.destructive = arguments.has(opt::kDestructive);
  if (options.destructive &&
      (arguments.has(opt::kSdramAddress) || arguments.has(opt::kSdramLength))) {
    throw tUsageError(
        "--destructive covers all of SDRAM: leave out --sdram-address and "
        "--sdram-length");
  }
  if (arguments.has(opt::kYes) && !options.destructive) {
    throw tUsageError("--yes goes with --destructive");
  }
  options.sdram = scratchArea(context);
  if (keySourceGiven(arguments)) {
    context.readKey(key);
    options.key = &key;
  } else if (options.destructive) {
    throw tUsageError(
        "--destructive writes SDRAM and needs the board's key: give --key-file "
        "FILE, --key-env NAME or --key-prompt");
  }
  return options;
}

void runValidate(tCommandContext& context) {
  tKey key;
  tValidateOptions options = readOptions(context, key);
  std::optional<tKeptFolder> keptFolder;
  if (options.key != nullptr && !options.destructive) {
    options.keptFolder = &keptFolder.emplace(context.simulatedBoards(), "validate");
  }
  const std::vector<tBoardInterface> boards = pickValidatedBoards(context);
  if (boards.empty()) {
    // A board that --rin or --serial named and that is not there has its status reported.
    if (context.worstStatus() == 0) context.report().note("no boards found");
    return;
  }
  if (options.destructive) confirmDestructive(context.arguments(), boards.size());

  iReport& report = context.report();
  eVerdict worst = eVerdict::kPass;
  report.beginList("boards");
  for (const auto& board : boards) {
    const tBoardVerdict verdict = validateBoard(report, board, options);
    worst = worseVerdict(worst, verdict.verdict);
    if (verdict.interrupted) {
      report.endList();
      throw tToolError("interrupted: the checks left were not run");
    }
  }
  report.endList();
  report.field("result", tValue::text(verdictName(worst)));
  context.raiseExitCode(worst == eVerdict::kFail   ? kExitError
                        : worst == eVerdict::kWarn ? kExitWarning
                                                   : kExitSuccess);
}

}  // namespace

// How a user stops a command, in this platform's words.
#if defined(_WIN32)
#define KQVYRBD_STOP_WORDS "Ctrl+C, Ctrl+Break or the console's closing"
#else
#define KQVYRBD_STOP_WORDS "Ctrl-C, SIGTERM or SIGHUP"
#endif

const tCommandDescription kValidateCommand = {
    "validate",
    nullptr,
    "check that a board is healthy: PASS, WARN, FAIL or SKIP per check",
    "Runs a battery of checks on the board that --rin or --serial names, or on every board:\n"
    "  selection      the board is found by its RIN and by its serial number, and both agree\n"
    "  identity       its identity registers read (board id, firmware, CPLD, running image)\n"
    "  temperature, power, frequency\n"
    "                 every channel reads and is within its valid range; the frequency\n"
    "                 counters that the design connects are detected\n"
    "  thermal        not in thermal shutdown, and the hottest temperature at least 10 degrees\n"
    "                 below the shutdown threshold\n"
    "  sensor faults  the board reports none\n"
    "  sdram          walking ones, address in address and random patterns over a scratch\n"
    "                 area (16 MiB at 0x08000000 unless --sdram-address and --sdram-length\n"
    "                 say otherwise), with the read and write bandwidth of the best pass.\n"
    "                 The area is read first and written back afterwards, verified, also\n"
    "                 after a failure or a stop (" KQVYRBD_STOP_WORDS
    "),\n"
    "                 so nothing stored there changes; until it is back its bytes are kept\n"
    "                 in a file, which the next validate of the board puts back first after\n"
    "                 a killed run.\n"
    "                 It writes, so it needs the board's key; without a key source it is\n"
    "                 skipped. --destructive tests all of SDRAM instead and puts nothing\n"
    "                 back (it asks first unless --yes)\n"
    "  flash          the first sector of each bank read twice gives the same bytes (nothing\n"
    "                 is written to flash)\n"
    "Each check shows its verdict, how long it took and what it measured; each board ends with\n"
    "its result and a summary line. Exit code 0 when every check passed or was skipped, 1\n"
    "when the worst is a warning, 2 when one failed.\n\n"
    "Examples:\n  kqvyrbd validate\n  kqvyrbd validate --rin 1 --key-file board.key\n"
    "  kqvyrbd --json validate --key-env BOARD_KEY",
    kValidateOptions,
    kUsesBoards | kSelectsBoard | kEveryBoard | kTakesKey,
    runValidate};

}  // namespace kqvexilbdu::tool
