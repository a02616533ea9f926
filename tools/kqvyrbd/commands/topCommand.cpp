// top: a live view of the boards on the terminal, redrawn in place at an interval.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/cli/numbers.h"
#include "tools/kqvyrbd/output/displayText.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/fullScreen.h"
#include "tools/kqvyrbd/toolErrors.h"
#include "tools/kqvyrbd/top/topControls.h"
#include "tools/kqvyrbd/top/topSource.h"
#include "tools/kqvyrbd/top/topView.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kTopOptions[] = {
    {&opt::kRinList, eOptionKind::kOptional,
     "only the boards with these RINs, separated by commas (default: every board)"},
    {&opt::kInterval, eOptionKind::kOptional,
     "milliseconds between readings, 100 or more (default 1000)"},
};

std::vector<uint32_t> namedBoards(std::string_view list) {
  std::vector<uint32_t> rins;
  size_t at = 0;
  for (;;) {
    const size_t comma = list.find(',', at);
    const std::string_view word =
        list.substr(at, comma == std::string_view::npos ? comma : comma - at);
    const auto rin = parseNumber(word, eNumberStyle::kPlain, UINT32_MAX);
    if (!rin) {
      throw tUsageError("'" + std::string(word) +
                        "' in --rin is not a RIN: give RINs separated by commas, such as 1,3");
    }
    if (std::find(rins.begin(), rins.end(), *rin) == rins.end()) {
      rins.push_back(static_cast<uint32_t>(*rin));
    }
    if (comma == std::string_view::npos) return rins;
    at = comma + 1;
  }
}

// What TERM says; a Windows console without it takes colour sequences as the view's others.
const char* terminalType() {
  const char* term = std::getenv("TERM");
#ifdef _WIN32
  if (term == nullptr) return "windows-console";
#endif
  return term;
}

void runTop(tCommandContext& context) {
  const tArguments& arguments = context.arguments();
  if (arguments.has(opt::kJson)) {
    throw tUsageError(
        "top draws on the terminal and has no JSON form; for readings as JSON "
        "Lines use 'kqvyrbd --json monitor'");
  }
  const uint64_t interval = arguments.number(opt::kInterval, kTopMaximumInterval.count(), 1000);
  if (interval < static_cast<uint64_t>(kTopMinimumInterval.count())) {
    throw outOfRange("--interval", *arguments.text(opt::kInterval), kTopMinimumInterval.count(),
                     kTopMaximumInterval.count());
  }
  std::vector<uint32_t> named;  // none: every board
  if (const auto list = arguments.text(opt::kRinList)) named = namedBoards(*list);
  if (!isTerminal(stdin) || !isTerminal(stdout)) {
    throw tUsageError(
        "top needs a terminal on stdin and stdout; to take readings into a pipe "
        "or a file, use 'kqvyrbd monitor'");
  }
  const auto source = makeTopSource(context, std::move(named), std::chrono::milliseconds(interval));

  tTopRun run;
  {
    tFullScreen screen;  // given back before anything below is printed, or an error
    run = runTopView(*source, screen, std::chrono::milliseconds(interval),
                     shownCharset() == eShownCharset::kUtf8,
                     topColour(std::getenv("NO_COLOR"), terminalType()));
  }
  iReport& report = context.report();
  report.field("sampleCount", tValue::count(run.samples));
  report.field("interrupted", tValue::flag(run.interrupted));
  context.reportStatus(run.worstStatus);
}

}  // namespace

const tCommandDescription kTopCommand = {
    "top",
    nullptr,
    "a live view of the boards, redrawn in place",
    "Shows every board (or those --rin names) on the whole terminal, redrawn in place at\n"
    "the interval: its RIN, serial number and health (thermal shutdown, sensor faults), and\n"
    "every temperature, power and frequency reading with its minimum and maximum over the\n"
    "last ten minutes and a line of its recent history. A reading that failed shows no\n"
    "value but its status, and is a gap in the history; a board that stops answering is\n"
    "shown as gone, with the time it was last seen.\n\n"
    "Keys: q or Ctrl+C quits; n and p (or Page Down and Page Up) turn the pages when the\n"
    "boards do not fit; + and - make the interval longer and shorter (100 ms to 60 s); c\n"
    "switches between a block per board and one line per board (chosen by itself when the\n"
    "blocks do not fit on one page); h or ? explains the keys.\n"
#if defined(_WIN32)
    "A resized console is redrawn. Colours mark health, a board near its shutdown threshold\n"
    "(within 10 degrees, where validate warns) and failed readings, unless NO_COLOR is set.\n"
    "On the way out (a key, Ctrl+Break, the console's closing, an error) the console is\n"
    "given back as it was, and the number of samples and the worst status seen are\n"
#else
    "Ctrl+Z stops it as a job of the shell, with the terminal given back. A resized terminal\n"
    "is redrawn. Colours mark health, a board near its shutdown threshold (within 10\n"
    "degrees, where validate warns) and failed readings, unless NO_COLOR is set or TERM is\n"
    "dumb. On the way out (a key, SIGTERM, an error) the terminal is given back as it was,\n"
    "and the number of samples and the worst status seen are\n"
#endif
    "printed; the exit code follows that status, as with monitor.\n\n"
    "top needs a terminal (on Windows a console); for readings into a pipe or a file use\n"
#if defined(_WIN32)
    "monitor.\n\n"
#else
    "monitor. Outside a UTF-8 locale it draws in plain ASCII.\n\n"
#endif
    "Examples:\n  kqvyrbd top\n  kqvyrbd --simulate 8 top --rin 1,2,5 --interval 500",
    kTopOptions,
    kUsesBoards,
    runTop};

}  // namespace kqvexilbdu::tool
