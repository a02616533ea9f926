/*
 * Translates fault rules between text and tFaultRule and decides whether a rule fires for a given
 * request. parseFaultRule() splits a line into words, readWord() stores each in the rule, and
 * checks on the whole rule follow once all words are in. formatFaultRule() writes a line that
 * parseFaultRule() must accept again, because the rule file is rewritten from it; a change to a
 * word or its value therefore belongs in both. ruleFires() keeps no state and works from the rule
 * and a request index that the caller counts.
 */
#include "sim/faults/faultRule.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <initializer_list>

#include "codegen/kqvexilbdk/requests.h"

namespace kqvexilbdu::emu {
namespace {

// Requests are named by the library function that sends each (the method names of
// kVexilRequestTable). getRIN and getSerialNum are the requests every call sends to each
// board it passes on its way to the one it wants; kqVyrBD_getRINFromSerialNum sends getRIN
// to the one it found.
constexpr std::string_view kLibraryPrefix = "kqVyrBD_";
// In the order of eFaultStep's values, which serve as indexes here in both directions.
constexpr std::array<const char*, 3> kStepNames = {"enumeration", "open", "ioctl"};

// Reads decimal, or hexadecimal after 0x: "0x1F" gives 31. The whole text must be used up and fit
// tNumber, so "12x" and an overflowing number fail, and a minus sign passes only for signed types.
template <typename tNumber>
bool readNumber(std::string_view text, tNumber& number) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  return problem == std::errc{} && end == text.data() + text.size();
}

// The probability as a decimal fraction from 0 to 1, in millionths.
bool readProbability(std::string_view text, uint32_t& millionths) {
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // ".5" and "1." are both accepted, a lone "." is not. A seventh digit is refused rather than
  // rounded.
  if ((whole.empty() && fraction.empty()) || fraction.size() > 6) return false;
  uint32_t units = 0;
  uint32_t parts = 0;
  if (!whole.empty() && !readNumber(whole, units)) return false;
  // Padding on the right to six digits turns the fraction into millionths: "25" becomes "250000",
  // where reading it unpadded would give 25.
  if (!fraction.empty() &&
      (fraction[0] == '+' || fraction[0] == '-' ||
       !readNumber(std::string(fraction).append(6 - fraction.size(), '0'), parts))) {
    return false;
  }
  // 1.000000 passes and 1.000001 does not.
  if (units > 1 || (units == 1 && parts != 0)) return false;
  millionths = units * kAlways + parts;
  return true;
}

// The parts of a message, one after the other. (Appended rather than added: some compilers
// warn wrongly about overlapping copies in chains of std::string additions.)
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// `hasValue` tells "unplug" from "unplug=", which both have an empty value. The views point into
// the rule line and must not outlive it.
struct tWord {
  std::string_view key;
  std::string_view value;
  bool hasValue;
};

tWord splitWord(std::string_view word) {
  // Splits at the first '=', so any later one stays in the value.
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) return {word, {}, false};
  return {word.substr(0, equals), word.substr(equals + 1), true};
}

// kNone marks a rule whose outcome is still open, so in "status=1 pending" the second word fails.
// Repeating the same outcome fails too.
bool setOutcome(tFaultRule& rule, eFaultOutcome outcome, std::string_view key, std::string& error) {
  if (rule.outcome != eFaultOutcome::kNone) {
    error = joined({"\"", key, "\": a rule has one outcome"});
    return false;
  }
  rule.outcome = outcome;
  return true;
}

// One `key=value` or bare word of a rule line.
bool readWord(const tWord& word, tFaultRule& rule, std::string& error) {
  const std::string_view key = word.key;
  const std::string_view value = word.value;
  // Builds messages such as "rin=x": not a RIN. It returns false so that a caller can report and
  // fail in one statement.
  const auto bad = [&](const char* expected) {
    error = joined({"\"", key, "=", value, "\": ", expected});
    return false;
  };
  const bool bare = key == "pending" || key == "thermal-shutdown" || key == "unplug";
  // Catches both mistakes at once: "pending=1" has a value it may not have, and "status" lacks the
  // one it needs. "unplug" is let through either way, since its time is optional.
  if (word.hasValue == bare && !(key == "unplug" && word.hasValue)) {
    if (bare) return bad("takes no value");
    error = joined({"\"", key, "\": needs a value (", key, "=...)"});
    return false;
  }
  // The && binds before the ?:, so both conditions have to hold. Id 0 is refused because
  // parseFaultRule() reads it as no id given.
  if (key == "id") return readNumber(value, rule.id) && rule.id != 0 ? true : bad("not a rule id");
  if (key == "rin") {
    // Read into a local first, so that the optional is filled only by a valid number. Its presence
    // is what counts later: rin=0 does name a board.
    uint32_t rin = 0;
    if (!readNumber(value, rin)) return bad("not a RIN");
    rule.rin = rin;
    return true;
  }
  if (key == "serial") {
    uint64_t serial = 0;
    if (!readNumber(value, serial)) return bad("not a serial number");
    rule.serialNumber = serial;
    return true;
  }
  if (key == "request") {
    const auto request = requestOfName(value);
    if (!request) return bad("not a request (any or a library function's name)");
    rule.request = *request;
    return true;
  }
  if (key == "after") return readNumber(value, rule.after) ? true : bad("not a count");
  if (key == "times") return readNumber(value, rule.times) ? true : bad("not a count");
  if (key == "seed") return readNumber(value, rule.seed) ? true : bad("not a seed");
  if (key == "probability") {
    return readProbability(value, rule.probability) ? true : bad("not a probability from 0 to 1");
  }
  if (key == "step") {
    const auto step = stepOfName(value);
    if (!step) return bad("not a step (enumeration, open or ioctl)");
    rule.step = *step;
    return true;
  }
  struct tValued {
    const char* key;
    eFaultOutcome outcome;
  };
  for (const tValued& valued : {tValued{"status", eFaultOutcome::kStatus},
                                tValued{"win32-error", eFaultOutcome::kWin32Error},
                                tValued{"delay-ms", eFaultOutcome::kDelay},
                                tValued{"sensor-faults", eFaultOutcome::kSensorFaults}}) {
    if (key != valued.key) continue;
    if (!setOutcome(rule, valued.outcome, key, error)) return false;
    // Read as 64 bits, so that one variable can hold negative status codes as well as unsigned
    // values up to 4294967295, each checked against its own range below.
    int64_t number = 0;
    if (!readNumber(value, number)) return bad("not a number");
    // Status codes are signed: -1073741823 passes, while the same 32 bits written as 0xC0000001
    // read as 3221225473 and are refused.
    if (valued.outcome == eFaultOutcome::kStatus && (number < INT32_MIN || number > INT32_MAX)) {
      return bad("not a 32-bit status code");
    }
    if (valued.outcome != eFaultOutcome::kStatus && (number < 0 || number > UINT32_MAX)) {
      return bad("not a number from 0 to 4294967295");
    }
    // The mask leaves only bits that are no known sensor fault, so one stray bit refuses the whole
    // value; 0 would name no fault.
    if (valued.outcome == eFaultOutcome::kSensorFaults &&
        (number == 0 || (number & ~int64_t{kRuleSensorFaultBits}) != 0)) {
      return bad("not sensor-fault bits (1: counter 3 out of range, 2: counter 0 lost, 3: both)");
    }
    rule.value = number;
    return true;
  }
  if (key == "pending") return setOutcome(rule, eFaultOutcome::kPending, key, error);
  if (key == "thermal-shutdown")
    return setOutcome(rule, eFaultOutcome::kThermalShutdown, key, error);
  if (key == "unplug") {
    if (!setOutcome(rule, eFaultOutcome::kUnplug, key, error)) return false;
    if (!word.hasValue) return true;
    // "unplug=0" is accepted and is written back as a bare "unplug".
    return readNumber(value, rule.value) && rule.value >= 0 ? true : bad("not a time in ms");
  }
  error = joined({"\"", key, "\": not a word of a rule"});
  return false;
}

}  // namespace

std::optional<int> requestOfName(std::string_view name) {
  if (name == "any") return kAnyRequest;
  // The name is accepted with or without the library's prefix.
  if (name.starts_with(kLibraryPrefix)) name.remove_prefix(kLibraryPrefix.size());
  // This function has no row of its own and shares slot 0, so a rule given with its name is
  // written back under the name in row 0.
  if (name == "getRINFromSerialNum") return 0;
  for (const tVexilRequestInfo& info : kVexilRequestTable) {
    if (name == info.name) return static_cast<int>(info.slot);
  }
  return std::nullopt;
}

// Uses the slot as a row index, so row i of the table must have slot i for a name to survive
// parsing and formatting. Anything outside the table reads "any".
std::string requestName(int request) {
  if (request < 0 || static_cast<size_t>(request) >= kVexilRequestTable.size()) return "any";
  return kVexilRequestTable[static_cast<size_t>(request)].name;
}

std::string requestNames() {
  std::string names = "any";
  for (const tVexilRequestInfo& info : kVexilRequestTable) names.append(", ").append(info.name);
  return names.append(", getRINFromSerialNum");
}

const char* stepName(eFaultStep step) { return kStepNames[static_cast<size_t>(step)]; }

std::optional<eFaultStep> stepOfName(std::string_view name) {
  for (size_t index = 0; index < kStepNames.size(); ++index) {
    if (name == kStepNames[index]) return static_cast<eFaultStep>(index);
  }
  return std::nullopt;
}

// These names end up in rule lines, so they must match the words that readWord() accepts. Without
// a default label, compilers can warn when a new outcome has no name here.
const char* outcomeName(eFaultOutcome outcome) {
  switch (outcome) {
    case eFaultOutcome::kNone:
      return "none";
    case eFaultOutcome::kStatus:
      return "status";
    case eFaultOutcome::kWin32Error:
      return "win32-error";
    case eFaultOutcome::kDelay:
      return "delay-ms";
    case eFaultOutcome::kPending:
      return "pending";
    case eFaultOutcome::kUnplug:
      return "unplug";
    case eFaultOutcome::kSensorFaults:
      return "sensor-faults";
    case eFaultOutcome::kThermalShutdown:
      return "thermal-shutdown";
  }
  return "none";
}

// `error` must be empty on entry: nothing here clears it, and the result is whether it is still
// empty at the end. A false return may leave `rule` partly filled.
bool parseFaultRule(std::string_view line, tFaultRule& rule, std::string& error) {
  rule = tFaultRule{};
  bool stepGiven = false;
  bool seedGiven = false;
  bool probabilityGiven = false;
  bool first = true;
  while (!line.empty()) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const size_t end = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    if (first) {
      if (word != "rule") {
        error = "a rule line begins with \"rule\"";
        return false;
      }
      first = false;
      continue;
    }
    const tWord parsed = splitWord(word);
    // Noted separately because the rule's fields cannot show whether a word was written or the
    // default stands.
    stepGiven = stepGiven || parsed.key == "step";
    seedGiven = seedGiven || parsed.key == "seed";
    probabilityGiven = probabilityGiven || parsed.key == "probability";
    // When a word other than an outcome is repeated, the last one wins: "after=1 after=2" gives 2.
    if (!readWord(parsed, rule, error)) return false;
  }
  if (first) {
    error = "a rule line begins with \"rule\"";
    return false;
  }
  // Only the first broken condition is reported. Comparing the two has_value() results catches a
  // rule that names a board both ways as well as one that names none.
  if (rule.id == 0)
    error = "has no id=N";
  else if (rule.rin.has_value() == rule.serialNumber.has_value())
    error = "names no board: give rin=R or serial=S, one of them";
  else if (rule.outcome == eFaultOutcome::kNone)
    error =
        "has no outcome: give one of status=, win32-error= with step=, delay-ms=, pending, unplug, "
        "sensor-faults= or thermal-shutdown";
  else if ((rule.outcome == eFaultOutcome::kWin32Error) != stepGiven) {
    // "status=5 step=open" gets the first message, "win32-error=5" without a step the second.
    error = stepGiven ? "has step=, which goes with win32-error= alone: leave it out"
                      : "has win32-error=, which needs step= (enumeration, open or ioctl)";
  } else if (rule.step != eFaultStep::kControl && rule.request != kAnyRequest) {
    // Enumeration and open come before the library knows which request it will send.
    error = std::string("has step=") + stepName(rule.step) +
            ", which comes before the request is known: give request=any";
  } else if (seedGiven && !probabilityGiven) {
    error = "has seed=, which goes with probability= alone: give a probability or leave it out";
  } else if (rule.outcome == eFaultOutcome::kStatus &&
             rule.request == static_cast<int>(eVexilSlot::kGetSerialNum)) {
    error =
        "gives getSerialNum a status, which its reply has no room for: fault it with win32-error=, "
        "delay-ms= or pending";
  } else if (rule.outcome == eFaultOutcome::kWin32Error && rule.value == 0) {
    // Checked here because readWord() lets 0 through for every outcome in its unsigned range.
    error = "win32-error=0 is no error";
  }
  return error.empty();
}

std::string probabilityText(uint32_t millionths) {
  char probability[16];
  // The zero padding keeps the place value: 2500 millionths print as 0.002500, which
  // readProbability() turns back into 2500.
  std::snprintf(probability, sizeof probability, "%u.%06u", millionths / kAlways,
                millionths % kAlways);
  return probability;
}

// Words whose absence has a meaning are left out; the others are written even at their defaults.
std::string formatFaultRule(const tFaultRule& rule) {
  std::string line = "rule id=" + std::to_string(rule.id);
  if (rule.rin) line += " rin=" + std::to_string(*rule.rin);
  if (rule.serialNumber) {
    char serial[24];
    // The prefix makes readNumber() take the digits as hexadecimal; with 16 digits and the NUL
    // this needs 19 bytes.
    std::snprintf(serial, sizeof serial, "0x%016llX",
                  static_cast<unsigned long long>(*rule.serialNumber));
    line += std::string(" serial=") + serial;
  }
  line += " request=" + requestName(rule.request);
  switch (rule.outcome) {
    case eFaultOutcome::kWin32Error:
      line += " win32-error=" + std::to_string(rule.value) + " step=" + stepName(rule.step);
      break;
    case eFaultOutcome::kPending:
    case eFaultOutcome::kThermalShutdown:
      line += std::string(" ") + outcomeName(rule.outcome);
      break;
    case eFaultOutcome::kUnplug:
      line += " unplug";
      if (rule.value != 0) line += "=" + std::to_string(rule.value);
      break;
    // Takes the outcomes whose word needs a value, so a 0 is written out too, as in "delay-ms=0".
    default:
      line += std::string(" ") + outcomeName(rule.outcome) + "=" + std::to_string(rule.value);
  }
  line += " after=" + std::to_string(rule.after) + " times=" + std::to_string(rule.times);
  // A rule that fires without a draw does not use its seed, and parsing refuses a seed without a
  // probability, so the two are written together or not at all.
  if (rule.probability != kAlways) {
    line +=
        " probability=" + probabilityText(rule.probability) + " seed=" + std::to_string(rule.seed);
  }
  return line;
}

// `index` counts from 0. With after=2 and times=3, requests 0 and 1 pass, 2 to 4 fire and 5 passes
// again; times=0 sets no end.
bool ruleFires(const tFaultRule& rule, uint64_t index) {
  if (index < rule.after) return false;
  // Subtracting is sound because smaller indexes have already returned, and unlike after + times
  // it cannot overflow.
  if (rule.probability == kAlways) return rule.times == 0 || index - rule.after < rule.times;
  // The draw of request `index` depends on the seed and the index alone (splitmix64), so
  // that every process on the directory draws the same for the same request. `times`
  // then counts the requests that the draw picked: the caller counts those (hits).
  uint64_t mixed = rule.seed + (index + 1) * 0x9E3779B97F4A7C15ull;
  // The products are meant to wrap modulo 2^64, so `mixed` has to stay an unsigned 64-bit number.
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  // The remainder lies between 0 and kAlways - 1, so probability 0 never fires and 250000 picks
  // about one request in four.
  return mixed % kAlways < rule.probability;
}

}  // namespace kqvexilbdu::emu
