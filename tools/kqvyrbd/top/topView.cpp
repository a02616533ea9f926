#include "tools/kqvyrbd/top/topView.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/top/topControls.h"
#include "tools/kqvyrbd/top/topScreen.h"

namespace kqvexilbdu::tool {
namespace {

using tClock = std::chrono::steady_clock;

int32_t worstOf(const tTopSnapshot& snapshot, int32_t worst) {
  for (const tTopBoard& board : snapshot.boards) {
    if (!board.present) worst = mergeStatus(worst, board.goneStatus);
    for (const tTopSeries& series : board.series) {
      if (!series.history.empty()) worst = mergeStatus(worst, series.history.back().status);
    }
  }
  return worst;
}

bool sameSize(tTerminalSize a, tTerminalSize b) {
  return a.columns == b.columns && a.rows == b.rows;
}

}  // namespace

bool topColour(const char* noColor, const char* term) {
  if (noColor != nullptr && *noColor != '\0') return false;
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

tTopRun runTopView(iTopSource& source, tFullScreen& screen, std::chrono::milliseconds interval,
                   bool utf8, bool colour) {
  tTopRun run;
  tTopView view;
  view.interval = interval;
  view.utf8 = utf8;
  tTopSnapshot snapshot;
  std::vector<std::string> shown;  // empty: the whole screen is drawn next
  tTerminalSize shownSize;
  size_t pageCount = 1;
  bool compact = false;  // the layout last drawn, which c turns to the other
  auto lastSample = tClock::now();
  bool sampleDue = true;

  for (;;) {
    if (sampleDue || tClock::now() >= lastSample + view.interval) {
      lastSample = tClock::now();
      snapshot = source.snapshot(view.interval);
      view.clock = timeOfDay(std::chrono::system_clock::now());
      run.worstStatus = worstOf(snapshot, run.worstStatus);
      ++run.samples;
      sampleDue = false;
    }
    // A size is looked at on every round, as not every terminal tells of a change.
    const tTerminalSize size = screen.size();
    if (!sameSize(size, shownSize)) shown.clear();
    const tTopFrame frame = drawTopScreen(snapshot, view, size);
    if (!view.help) {  // the help has no pages nor layout of its own
      view.page = frame.page;
      pageCount = frame.pageCount;
      compact = frame.compact;
    }
    std::vector<std::string> lines = colour ? colouredLines(frame) : frame.lines;
    screen.show(screenUpdate(shown, lines, size.columns));
    shown = std::move(lines);
    shownSize = size;

    const auto left = lastSample + view.interval - tClock::now();
    const auto limit = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                std::chrono::milliseconds(0));
    const tTerminalInput input = screen.wait(limit);
    switch (input.event) {
      case eTerminalEvent::kTimeout:
        break;
      case eTerminalEvent::kResized:
        shown.clear();
        break;
      case eTerminalEvent::kInterrupt:
        run.interrupted = true;
        return run;
      case eTerminalEvent::kClosed:
        return run;
      case eTerminalEvent::kKeys: {
        const bool helpShown = view.help;
        view.help = false;  // any key closes the help
        for (const eTopKey key : decodeKeys(input.keys)) {
          switch (key) {
            case eTopKey::kQuit:
              return run;
            case eTopKey::kNextPage:
              view.page = (view.page + 1) % pageCount;
              break;
            case eTopKey::kPreviousPage:
              view.page = (view.page + pageCount - 1) % pageCount;
              break;
            case eTopKey::kSuspend:
              screen.suspend();
              shown.clear();
              break;
            case eTopKey::kLonger:
            case eTopKey::kShorter:
              // The next sample comes one new interval after the last one.
              view.interval = steppedInterval(view.interval, key == eTopKey::kLonger);
              break;
            case eTopKey::kLayout:
              view.layout = compact ? eTopLayout::kFull : eTopLayout::kCompact;
              view.page = 0;
              break;
            case eTopKey::kHelp:
              view.help = !helpShown;
              break;
          }
        }
        break;
      }
    }
  }
}

}  // namespace kqvexilbdu::tool
