// sim fault add|list|remove|clear, sim unplug|plug|reset: the scripted faults of the
// simulated boards in a state directory (sim/faults/). They change only the directory's
// rule file and fault record, never a board's state, so they answer at once also while an
// application has the boards: it meets the change on its next request.
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/commands.h"
#include "tools/kqvyrbd/library/simulatedFaults.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// Manages the scripted faults of a simulated-board state directory: adds, lists and removes rules,
// and unplugs, plugs in or resets boards. The handlers open a fault control on the directory and
// call one operation of it. Such an operation returns false with an error text when it fails,
// which is turned into an exception, so whatever is reported after it stands for a change that was
// made. Adding a rule takes a longer way: the options become one line of the rule file's language,
// which that file's own parser then checks.
constexpr tOptionDescription kRinOption = {&opt::kRin, eOptionKind::kRequired, "the board's RIN"};

// The board and the outcomes are optional one by one, because a rule needs some of them but not a
// fixed one. Which combinations are allowed is left to ruleLine and parseFaultRule.
constexpr tOptionDescription kFaultAddOptions[] = {
    {&opt::kRin, eOptionKind::kOptional, "the board by its RIN"},
    {&opt::kSerial, eOptionKind::kOptional, "the board by its serial number, instead of --rin"},
    {&opt::kRequest, eOptionKind::kRequired,
     "the library function whose request meets the fault (readBar32 or kqVyrBD_readBar32), or any"},
    {&opt::kStatus, eOptionKind::kOptional, "outcome: the driver answers this status"},
    {&opt::kWin32Error, eOptionKind::kOptional, "outcome: this Win32 error at --step"},
    {&opt::kStep, eOptionKind::kOptional,
     "where the Win32 error comes: enumeration, open or ioctl"},
    {&opt::kDelayMs, eOptionKind::kOptional, "outcome: the request is answered D ms late"},
    {&opt::kPending, eOptionKind::kOptional, "outcome: the request stays pending until cancelled"},
    {&opt::kUnplug, eOptionKind::kOptional, "outcome: the board leaves the bus (see --for-ms)"},
    {&opt::kForMs, eOptionKind::kOptional,
     "with --unplug: back after T ms (default: when plugged in)"},
    {&opt::kSensorFaults, eOptionKind::kOptional,
     "outcome: the sensor-fault register (BAR 0x100) becomes BITS, then the request runs"},
    {&opt::kThermalShutdown, eOptionKind::kOptional,
     "outcome: the board enters thermal shutdown, then the request runs"},
    {&opt::kAfter, eOptionKind::kOptional, "let N matching requests through first (default 0)"},
    {&opt::kTimes, eOptionKind::kOptional, "for M matching requests (default 1; 0: until cleared)"},
    {&opt::kProbability, eOptionKind::kOptional,
     "each matching request meets it with probability P (0 to 1)"},
    {&opt::kSeed, eOptionKind::kOptional, "the seed of the draws of --probability (default 0)"},
};
constexpr tOptionDescription kFaultRemoveOptions[] = {
    {&opt::kRuleId, eOptionKind::kRequired, "the rule's id, as sim fault list shows it"},
};
constexpr tOptionDescription kUnplugOptions[] = {
    kRinOption,
    {&opt::kForMs, eOptionKind::kOptional, "back after T ms (default: when plugged in)"},
};
constexpr tOptionDescription kPlugOptions[] = {kRinOption};

// The state directory: --sim-dir, else KQVYRBD_SIM_DIR.
emu::tFaultControl openFaults(const tArguments& arguments) {
  // An empty --sim-dir counts as not given, so the environment is asked next; the usage error
  // comes when that yields nothing either.
  std::string directory(arguments.text(opt::kSimDir).value_or(""));
  if (directory.empty()) directory = environmentStateDirectory();
  if (directory.empty()) {
    throw tUsageError("scripted faults live in a state directory: give --sim-dir DIR");
  }
  return openSimulatedFaults(directory);
}

// Callers write check(control.add(rule, error), error), where the call fills the text that is
// passed beside it. This works because the text is taken by reference: taken by value, it could be
// copied before the call had filled it, as C++ does not fix the order in which arguments are
// evaluated.
void check(bool done, const std::string& error) {
  if (!done) throw tToolError(error);
}

// The rule as the rule file spells it, from the options: the file's reader checks it, so
// that what the tool takes and what a hand-written line may say are the same.
std::string ruleLine(const tArguments& arguments) {
  struct tWord {
    const tOption* option;
    const char* word;
  };
  // Options that carry a value, in the order their words appear in the line. The flags and
  // --unplug, whose value comes from another option, are handled after the loop.
  static constexpr tWord kValued[] = {
      {&opt::kRin, "rin"},
      {&opt::kSerial, "serial"},
      {&opt::kRequest, "request"},
      {&opt::kStatus, "status"},
      {&opt::kWin32Error, "win32-error"},
      {&opt::kStep, "step"},
      {&opt::kDelayMs, "delay-ms"},
      {&opt::kSensorFaults, "sensor-faults"},
      {&opt::kAfter, "after"},
      {&opt::kTimes, "times"},
      {&opt::kProbability, "probability"},
      {&opt::kSeed, "seed"},
  };
  // The line starts with id=1 whatever rules exist already. The id shown to the user is read from
  // the rule after control.add has run.
  std::string line = "rule id=1";
  for (const tWord& word : kValued) {
    // Options not given add no word, which leaves their defaults to the parser. For example --rin
    // 1 --request readBar32 --status -420008 --times 0 gives "rule id=1 rin=1 request=readBar32
    // status=-420008 times=0".
    if (const auto value = arguments.text(*word.option)) {
      line.append(" ").append(word.word).append("=").append(*value);
    }
  }
  if (arguments.has(opt::kPending)) line += " pending";
  if (arguments.has(opt::kThermalShutdown)) line += " thermal-shutdown";
  // Two options merge into one word: --unplug alone gives "unplug", and with --for-ms 500 it gives
  // "unplug=500".
  if (arguments.has(opt::kUnplug)) {
    line += " unplug";
    if (const auto forMs = arguments.text(opt::kForMs)) line.append("=").append(*forMs);
  } else if (arguments.has(opt::kForMs)) {
    // Without --unplug this option has no word in the line, so the parser could not notice it;
    // unless refused here, it would be dropped silently.
    throw tUsageError("--for-ms goes with --unplug", "sim fault add");
  }
  return line;
}

// Formats the parsed rule rather than repeating the options, so the user sees how the rule was
// understood.
void reportRule(iReport& report, const emu::tFaultRule& rule) {
  report.field("id", tValue::count(rule.id));
  report.field("rule", tValue::text(emu::formatFaultRule(rule)));
}

void runFaultAdd(tCommandContext& context) {
  emu::tFaultRule rule;
  std::string error;
  // Parsing comes before the directory is opened, so a malformed rule is refused without touching
  // it.
  if (!emu::parseFaultRule(ruleLine(context.arguments()), rule, error)) {
    // The rule file's words are the options without their dashes.
    throw tUsageError(std::string("the rule ")
                          .append(error)
                          .append(" (each word is an option without its dashes: rin= is --rin)"),
                      "sim fault add");
  }
  auto control = openFaults(context.arguments());
  // Asked before the rule is added, so that a refused board leaves no rule behind. A false result
  // is no refusal: the rule is added all the same and a note follows it.
  const bool there = requireKeptBoard(control, rule.rin, rule.serialNumber);
  check(control.add(rule, error), error);
  reportRule(context.report(), rule);
  if (!there) context.report().note(noBoardsYetNote(control));
}

// runFaultList fills its cells in this order, so a column added or moved here needs the same
// change there.
constexpr tColumn kRuleColumns[] = {
    {"id", "ID", 4},
    {"board", "BOARD", 22},
    {"request", "REQUEST", 32},
    {"outcome", "OUTCOME", 26},
    {"after", "AFTER", 6},
    {"times", "TIMES", 6},
    {"matched", "MATCHED", 8},
    {"hits", "HITS", 0},
};

// Builds the outcome's name and, where the outcome has one, its value. An outcome without a value
// needs its own case, as the default would print a number that means nothing for it.
std::string outcomeOnlyText(const emu::tFaultRule& rule) {
  std::string text = emu::outcomeName(rule.outcome);
  switch (rule.outcome) {
    case emu::eFaultOutcome::kPending:
    case emu::eFaultOutcome::kThermalShutdown:
      return text;
    case emu::eFaultOutcome::kUnplug:
      // 0 means that no return time was set, so the name stands alone; 500 adds "500 ms".
      return rule.value == 0 ? text : text + " " + std::to_string(rule.value) + " ms";
    case emu::eFaultOutcome::kWin32Error:
      // A Win32 error needs its step as well, since the same code can be scripted for enumeration,
      // open or ioctl.
      return text + " " + std::to_string(rule.value) + " at " + emu::stepName(rule.step);
    default:
      return text + " " + std::to_string(rule.value);
  }
}

// The outcome, with the draw that picks its requests when there is one.
std::string outcomeText(const emu::tFaultRule& rule) {
  std::string text = outcomeOnlyText(rule);
  // With kAlways no draw takes place, so neither the probability nor the seed would tell anything.
  // Otherwise both are shown, because the seed belongs to the draws.
  if (rule.probability == emu::kAlways) return text;
  return text + " with probability " + emu::probabilityText(rule.probability) + " seed " +
         std::to_string(rule.seed);
}

void runFaultList(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  std::vector<emu::tListedRule> rules;
  std::string error;
  // The rules are fetched in full before the table opens, so a failure here does not leave a table
  // half written.
  check(control.list(rules, error), error);
  iReport& report = context.report();
  report.beginTable("rules", kRuleColumns);
  for (const emu::tListedRule& listed : rules) {
    const emu::tFaultRule& rule = listed.rule;
    // A listed rule must carry a RIN or a serial number: without a RIN the serial number is
    // dereferenced. The last two cells come from the listing and not from the rule, as they count
    // what has happened to it so far.
    const tValue cells[] = {
        tValue::count(rule.id),
        rule.rin ? tValue::text("rin " + std::to_string(*rule.rin))
                 : tValue::text("serial " + tValue::identifier(*rule.serialNumber).toText()),
        tValue::text(emu::requestName(rule.request)),
        tValue::text(outcomeText(rule)),
        tValue::count(rule.after),
        tValue::count(rule.times),
        tValue::count(listed.matched),
        tValue::count(listed.hits),
    };
    report.row(cells);
  }
  report.endTable();
  // With no rules the table is still opened and closed, so the output keeps its form, and the note
  // explains why it is empty.
  if (rules.empty()) report.note("No fault rules: every request is answered by the board.");
}

void runFaultRemove(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  // Ids may use the full 64 bits, hence the wide limit. The id is reported back after the removal
  // has succeeded.
  const uint64_t id = context.arguments().number(opt::kRuleId, UINT64_MAX);
  std::string error;
  check(control.remove(id, error), error);
  context.report().field("id", tValue::count(id));
}

void runFaultClear(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  std::string error;
  check(control.clear(error), error);
  context.report().note("Fault rules cleared.");
}

void runUnplug(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  const uint32_t rin = context.arguments().number32(opt::kRin);
  // 0 stands for staying away until plugged in, so giving --for-ms 0 is the same as leaving it
  // out, and no forMs field is reported for either.
  const uint64_t forMs = context.arguments().number(opt::kForMs, UINT32_MAX, 0);
  // The board is named by its RIN alone here, so no serial number is passed. As with a new rule,
  // false still lets the unplugging go ahead and adds a note at the end.
  const bool there = requireKeptBoard(control, rin, std::nullopt);
  std::string error;
  check(control.unplug(rin, forMs, error), error);
  context.report().field("rin", tValue::count(rin));
  if (forMs != 0) context.report().field("forMs", tValue::count(forMs, "ms"));
  if (!there) context.report().note(noBoardsYetNote(control));
}

// An unpluggedUntil of 0 is taken as no unplugging on record, and just then must the board be a
// known one. The answer of requireKeptBoard is not used, so unlike runUnplug this adds no note
// about missing boards.
void runPlug(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  const uint32_t rin = context.arguments().number32(opt::kRin);
  // A board unplugged before it was made can still be plugged in.
  if (control.unpluggedUntil(rin) == 0) requireKeptBoard(control, rin, std::nullopt);
  std::string error;
  check(control.plug(rin, error), error);
  context.report().field("rin", tValue::count(rin));
}

// Acts on the whole directory and so takes no RIN; besides plugging the boards in, it drops the
// rules, which plug leaves alone.
void runReset(tCommandContext& context) {
  auto control = openFaults(context.arguments());
  std::string error;
  check(control.reset(error), error);
  context.report().note(
      "The next call of any program on these boards meets them as new; every board is "
      "plugged in and the rules are cleared.");
}

// Shared as the long help of all the sim commands here except fault add, which has its own text
// with examples, so the wording has to fit each of them.
constexpr const char* kDirectoryNote =
    "Works on the state directory of --sim-dir DIR (or KQVYRBD_SIM_DIR), also while an\n"
    "application has its boards: every process on the directory follows the change from its\n"
    "next request. The rules live in DIR/faults.txt, which may be edited by hand too.";

}  // namespace

// kNeedsNothing, as in the other sim commands, because the handlers work on the directory and do
// not select a board through the context. That is why --rin and --serial stand in this command's
// own option table.
const tCommandDescription kSimFaultAddCommand = {
    "sim",
    "fault add",
    "add a rule that makes requests of a simulated board fail",
    "Picks the requests of one board (--rin or --serial) for one library function (--request;\n"
    "any for every request) and gives them one outcome: --status, --win32-error with --step,\n"
    "--delay-ms, --pending, --unplug, --sensor-faults or --thermal-shutdown. Prints the rule's\n"
    "id.\n\nExamples:\n"
    "  kqvyrbd --sim-dir boards sim fault add --rin 1 --request readBar32 --status -420008\n"
    "  kqvyrbd --sim-dir boards sim fault add --rin 2 --request any --win32-error 5 --step open\n"
    "  kqvyrbd --sim-dir boards sim fault add --rin 1 --request readSdram --delay-ms 300 --times "
    "0\n\n",
    kFaultAddOptions,
    kNeedsNothing,
    runFaultAdd};

const tCommandDescription kSimFaultListCommand = {
    "sim",         "fault list", "list the fault rules with their counts", kDirectoryNote, {},
    kNeedsNothing, runFaultList};

const tCommandDescription kSimFaultRemoveCommand = {
    "sim",         "fault remove", "remove one fault rule", kDirectoryNote, kFaultRemoveOptions,
    kNeedsNothing, runFaultRemove};

const tCommandDescription kSimFaultClearCommand = {
    "sim",         "fault clear", "remove every fault rule", kDirectoryNote, {},
    kNeedsNothing, runFaultClear};

const tCommandDescription kSimUnplugCommand = {
    "sim",
    "unplug",
    "take a simulated board off the bus: gone from enumeration, open handles failing",
    kDirectoryNote,
    kUnplugOptions,
    kNeedsNothing,
    runUnplug};

const tCommandDescription kSimPlugCommand = {
    "sim",         "plug", "plug a simulated board in again", kDirectoryNote, kPlugOptions,
    kNeedsNothing, runPlug};

const tCommandDescription kSimResetCommand = {
    "sim",         "reset", "make the simulated boards as new, live", kDirectoryNote, {},
    kNeedsNothing, runReset};

}  // namespace kqvexilbdu::tool
