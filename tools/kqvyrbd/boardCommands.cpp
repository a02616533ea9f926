// list and rin: which boards are there, and the RIN of a serial number.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/boardListing.h"
#include "tools/kqvyrbd/commandContext.h"
#include "tools/kqvyrbd/commands.h"
#include "tools/kqvyrbd/statusText.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tColumn kListColumns[] = {
    {"board", "board", 5},
    {"rin", "rin", 4},
    {"serialNumber", "serial number", 18},
    {"status", "status", 10},
    {"path", "interface path", 0},
};

// The boards as the library's own layers find them (boardListing.h); each board found is
// then looked up by its serial number through the library, so that the list shows what an
// application finds. No board is a list without rows, and success.
void runList(tCommandContext& context) {
  iReport& report = context.report();
  if (const tSimulatedBoards* simulated = context.simulatedBoards()) {
    report.field("simulation", tValue::text(simulated->description()));
  }
  const tBoardListing listing = listBoards(context.simulatedBoards());
  context.noteStatus(listing.status);
  report.beginTable("boards", kListColumns);
  unsigned number = 0;
  for (const auto& board : listing.boards) {
    int32_t status = board.status;
    if (status >= 0) {
      uint32_t rin = 0;
      status = mergeStatus(status, kqVyrBD_getRINFromSerialNum(board.serialNumber, &rin));
    }
    const tValue cells[] = {
        tValue::count(++number), board.status < 0 ? tValue::none() : tValue::count(board.rin),
        tValue::identifier(board.serialNumber), tValue::status(status), tValue::text(board.path)};
    report.row(cells);
    context.noteStatus(status);
  }
  report.endTable();
  if (listing.boards.empty()) report.note("no boards found");
  context.reportStatus(context.worstStatus());
}

constexpr tOptionDescription kRinOptions[] = {
    {"--serial", eOptionKind::kRequired, "S", "the board's 64-bit serial number"},
};

void runRin(tCommandContext& context) {
  const uint64_t serial = context.arguments().number("--serial", UINT64_MAX);
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(serial, &rin);
  iReport& report = context.report();
  report.field("serialNumber", tValue::identifier(serial));
  report.field("rin", status < 0 ? tValue::none() : tValue::count(rin));
  context.reportStatus(status);
}

}  // namespace

const tCommandDescription kListCommand = {
    "list",
    nullptr,
    "the boards present: RIN, serial number and interface path",
    "Lists the boards as the library finds them (RIN, serial number, device interface path)\n"
    "and looks each one up by its serial number through the library.\n\n"
    "Examples:\n  kqvyrbd list\n  kqvyrbd --sim-dir ~/boards --simulate 3 list",
    {},
    kUsesBoards,
    runList};

const tCommandDescription kRinCommand = {
    "rin",
    nullptr,
    "the RIN of the board with a serial number",
    "Asks the library for the RIN of the board whose serial number is S (decimal or 0x hex).\n\n"
    "Example:\n  kqvyrbd rin --serial 0x4B51560000010001",
    kRinOptions,
    kUsesBoards,
    runRin};

}  // namespace kqvexilbdu::tool
