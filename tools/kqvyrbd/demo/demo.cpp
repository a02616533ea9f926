// demo: a guided tour of every library function on two simulated boards of its own.
#include <cinttypes>
#include <cstdio>

#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/demo/demoSteps.h"
#include "tools/kqvyrbd/library/tourSystem.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

void runDemo(tCommandContext& context) {
  // --simulate 2 says what the demo does anyway; other boards are not the tour's.
  const tArguments& arguments = context.arguments();
  if (arguments.has(opt::kSimDir) ||
      (arguments.has(opt::kSimulate) && arguments.number(opt::kSimulate, UINT32_MAX) != 2)) {
    throw tUsageError(
        "the demo makes two boards of its own in memory: leave out --sim-dir, and give "
        "--simulate 2 or no --simulate");
  }
  iReport& report = context.report();
  report.note(
      "A guided tour of the kqVyrBDu library on two simulated boards. Each line below is one "
      "call of the library's C API, with what it gave back and its status code (0 success, "
      "negative an error, positive a warning).");
  const tTourSystem system;
  const std::string key = emu::simulatedBoardKey();
  tTourBoards boards{system.serialNumbers(), key.c_str(), key + "?"};
  tTour tour(report);
  tourBoards(tour, boards);
  tourSensors(tour, boards);
  tourKeys(tour, boards);
  tourRegisters(tour, boards);
  tourSdram(tour, boards);
  tourStreams(tour, boards);
  tourFlash(tour, boards);
  tourCpld(tour, boards);
  tourImageFromSdram(tour, boards);
  tourImageFromFlash(tour, boards);
  tourMistakes(tour, boards);
  if (!tour.finish()) throw tToolError("the tour did not go as expected (see the surprises)");
  report.note(
      "That was every function of the library. Each one has a kqvyrbd command: run "
      "'kqvyrbd --help' to see them, and add --sim-dir DIR to keep boards from one run to the "
      "next.");
  report.note(
      "To check whether a board is healthy, run 'kqvyrbd validate': one command checks its "
      "selection, identity, readings and thermal state, its SDRAM (with --key-file FILE, a "
      "pattern test that puts back what it covers) and its flash, each PASS, WARN, FAIL or "
      "SKIP.");
}

}  // namespace

std::string hexText(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
  return text;
}

const tCommandDescription kDemoCommand = {
    "demo",
    nullptr,
    "a guided tour of every operation on two simulated boards",
    "Makes two simulated boards of its own and calls every function of the library on them,\n"
    "step by step, explaining what each call does and showing what it gave back. Errors that\n"
    "the tour shows on purpose are expected; the exit code is 0 when everything answered as\n"
    "the tour expects.\n\n"
    "Example:\n  kqvyrbd demo",
    {},
    kNeedsNothing,
    runDemo};

}  // namespace kqvexilbdu::tool
