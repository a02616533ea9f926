// list, rin and info: which boards are there, the RIN of a serial number, and what a board
// says about itself.
#include <algorithm>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/identityRegisters.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tColumn kListColumns[] = {
    {"position", "board", 5},
    {"rin", "rin", 4},
    {"serialNumber", "serial number", 18},
    {"status", "status", 10},
    {"interfacePath", "interface path", 0},
};

// The boards as the library's own layers find them (boardListing.h); each board found is
// then looked up by its serial number through the library, so that the list shows what an
// application finds. No board is a list without rows, and success; a listing that failed
// (access denied) is its status, an error.
void runList(tCommandContext& context) {
  iReport& report = context.report();
  if (const tSimulatedBoards* simulated = context.simulatedBoards()) {
    report.field("simulation", tValue::text(simulated->description()));
    // The same as figures, for a script.
    report.field("simulatedBoards", tValue::count(simulated->boardCount()).inJsonOnly());
    if (const std::string directory = simulated->stateDirectory(); !directory.empty()) {
      report.field("stateDirectory", tValue::text(directory).inJsonOnly());
    }
  }
  int32_t listing = 0;
  const std::vector<tBoardInterface> boards = listBoards(context.simulatedBoards(), &listing);
  context.noteStatus(listing);
  report.beginTable("boards", kListColumns);
  unsigned number = 0;
  for (const auto& board : boards) {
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
  if (listing < 0) {
    report.note(
        "The driver's boards could not be listed; the status says why (run as a user "
        "allowed to open the board's driver, or check that the driver is installed).");
  } else if (boards.empty()) {
    report.note("no boards found");
  }
  context.reportStatus(context.worstStatus());
}

constexpr tOptionDescription kRinOptions[] = {
    {&opt::kSerial, eOptionKind::kRequired, "the board's 64-bit serial number"},
};

void runRin(tCommandContext& context) {
  const uint64_t serial = context.arguments().number(opt::kSerial, UINT64_MAX);
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(serial, &rin);
  iReport& report = context.report();
  report.field("serialNumber", tValue::identifier(serial));
  report.field("rin", status < 0 ? tValue::none() : tValue::count(rin));
  context.reportStatus(status);
}

constexpr tColumn kRegisterColumns[] = {
    {"register", "register", 16},
    {"offset", "offset", 10},
    {"value", "value", 10},
    {"status", "status", 0},
};

tValue registerValue(const tRegisterReading& reading, tValue value) {
  return reading.status < 0 ? tValue::none() : std::move(value);
}

// What the registers say about the board's health, each value read through the library;
// a register that did not read shows no value.
void reportHealth(tCommandContext& context, uint32_t rin) {
  const tBoardHealth health = readBoardHealth(rin);
  iReport& report = context.report();
  report.field("thermalShutdown",
               registerValue(health.boardStatus, tValue::flag(health.thermalShutdown())));
  report.field(
      "shutdownThreshold",
      registerValue(health.shutdownThreshold, tValue::count(health.shutdownThreshold.value, "°C")));
  report.field(
      "sensorFaults",
      registerValue(health.sensorFaults, tValue::text(sensorFaultText(health.sensorFaults.value))));
  // "factory, version 0x00010000": where the running image came from, and its version.
  const bool imageKnown = health.imageSource.status >= 0 && health.imageVersion.status >= 0;
  report.field("runningImage",
               imageKnown ? tValue::text(imageSourceText(health.imageSource.value) + ", version " +
                                         tValue::hex(health.imageVersion.value).toText())
                          : tValue::none());
  report.field("reconfigurations", registerValue(health.reconfigurations,
                                                 tValue::count(health.reconfigurations.value)));
  context.noteStatus(health.worstStatus());
}

// The board as the listing finds it (the interface path comes from there), then, for a
// simulated board, its identity and version registers and its health through the library.
void runInfo(tCommandContext& context) {
  // Quiet: the board's serial number is reported once, below, however it was named.
  const auto rin = context.selectBoard(true);
  if (!rin) return;
  iReport& report = context.report();
  report.field("rin", tValue::count(*rin));
  const std::vector<tBoardInterface> boards = listBoards(context.simulatedBoards());
  const tBoardInterface* board = findListedBoard(boards, *rin);
  if (board == nullptr) {
    context.reportStatus(KQVYRBD_STATUS_BOARD_NOT_FOUND);
    return;
  }
  report.field("serialNumber", tValue::identifier(board->serialNumber));
  report.field("interfacePath", tValue::text(board->path));
  const bool simulated = context.simulatedBoards() != nullptr;
  report.field("simulated", tValue::flag(simulated));
  if (simulated) {
    report.beginTable("registers", kRegisterColumns);
    for (const tNamedRegister& entry : kIdentityRegisters) {
      uint32_t value = 0;
      const int32_t status = kqVyrBD_readBar32(*rin, entry.offset, &value);
      const tValue cells[] = {tValue::text(labelOf(entry.name)), tValue::hex(entry.offset, 3),
                              status < 0 ? tValue::none() : tValue::hex(value),
                              tValue::status(status)};
      report.row(cells);
      context.noteStatus(status);
    }
    report.endTable();
    reportHealth(context, *rin);
  }
  context.reportStatus(context.worstStatus());
}

}  // namespace

const tCommandDescription kInfoCommand = {
    "info",
    nullptr,
    "a board's RIN, serial number, interface path, versions and health",
    "Shows the board's RIN and serial number, the path of the driver's device interface that\n"
    "leads to it, and for a simulated board its identity and version registers (board id,\n"
    "firmware, CPLD, running image), each read through the library with its status, and its\n"
    "health: thermal shutdown (yes or no), the shutdown threshold, the sensor faults, the\n"
    "image running and the count of reconfigurations. 'kqvyrbd validate' judges a board's\n"
    "health check by check.\n\n"
    "Example:\n  kqvyrbd info --rin 1",
    {},
    kUsesBoards | kSelectsBoard,
    runInfo};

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
