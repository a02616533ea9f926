/*
 * Lets a caller without the C++ headers replace this process's boards or work on a directory's
 * scripted faults. Each entry point ends with a success flag and one line of text, which answer()
 * turns into the C result and the reply buffer. A fault command is split into a verb and its
 * arguments and leads to one tFaultControl operation; the text is then its result or the reason it
 * failed.
 */
#include "sim/environment/simulationControl.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "sim/environment/environmentBoards.h"
#include "sim/environment/simulatedKey.h"
#include "sim/faults/faultFile.h"
#include "source/user/keyDigest.h"

namespace {

using namespace kqvexilbdu::emu;

// Copies at most replySize - 1 bytes so that the NUL fits: with replySize 8, "no rule 12" arrives
// as "no rule". A null or zero-sized buffer loses the text but not the result.
int answer(bool done, const std::string& text, char* reply, size_t replySize) {
  if (reply != nullptr && replySize != 0) {
    const size_t length = std::min(text.size(), replySize - 1);
    std::memcpy(reply, text.data(), length);
    reply[length] = '\0';
  }
  return done ? 0 : -1;
}

bool readNumber(std::string_view text, uint64_t& number) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Parsing must stop at the very end, so "12x" is refused; a number too large for 64 bits fails
  // through `problem`.
  return !text.empty() && problem == std::errc{} && end == text.data() + text.size();
}

// The two numbers of "A B" (B may be missing when `second` is null).
bool readNumbers(std::string_view text, uint64_t& first, uint64_t* second) {
  const size_t space = text.find(' ');
  if (second == nullptr) return readNumber(text, first);
  return space != std::string_view::npos && readNumber(text.substr(0, space), first) &&
         readNumber(text.substr(space + 1), *second);
}

bool runFaultCommand(tFaultControl& control, std::string_view command, std::string& reply) {
  const size_t space = command.find(' ');
  const std::string_view verb = command.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : command.substr(space + 1);
  uint64_t first = 0;
  uint64_t second = 0;
  if (verb == "add") {
    tFaultRule rule;
    // The parser refuses a rule without an id, so a placeholder goes in; add() replaces it with a
    // claimed one.
    if (!parseFaultRule("rule id=1 " + std::string(rest), rule, reply)) return false;
    if (!control.add(rule, reply)) return false;
    reply = std::to_string(rule.id);
    return true;
  }
  // Given extra words, "clear 3" falls through to the error below instead of clearing every rule.
  if (verb == "clear" && rest.empty()) return control.clear(reply);
  if (verb == "reset" && rest.empty()) return control.reset(reply);
  if (verb == "remove" && readNumbers(rest, first, nullptr)) return control.remove(first, reply);
  // The range is checked before the cast, which would turn 4294967296 into RIN 0.
  if (verb == "plug" && readNumbers(rest, first, nullptr) && first <= UINT32_MAX) {
    return control.plug(static_cast<uint32_t>(first), reply);
  }
  if (verb == "unplug" && readNumbers(rest, first, &second) && first <= UINT32_MAX) {
    return control.unplug(static_cast<uint32_t>(first), second, reply);
  }
  if (verb == "counts" && readNumbers(rest, first, nullptr)) {
    std::vector<tListedRule> rules;
    if (!control.list(rules, reply)) return false;
    for (const tListedRule& listed : rules) {
      if (listed.rule.id != first) continue;
      reply = std::to_string(listed.matched) + " " + std::to_string(listed.hits);
      return true;
    }
    reply = "no rule " + std::to_string(first);
    return false;
  }
  reply = "not a fault command: \"" + std::string(command.substr(0, 40)) + "\"";
  return false;
}

}  // namespace

extern "C" int kqvyrbdSim_useDirectory(const char* directory, unsigned count, const char* key,
                                       char* reply, size_t replySize) {
  if (directory == nullptr || *directory == '\0')
    return answer(false, "no directory", reply, replySize);
  std::string error;
  // Null selects the environment's key, or the default when that is empty; a given key is digested
  // as it stands.
  const uint32_t digest = key != nullptr ? kqvexilbdu::keyDigest(key) : simulatedBoardKeyDigest();
  const bool done = useBoardsIn(directory, count, digest, error);
  return answer(done, error, reply, replySize);
}

extern "C" int kqvyrbdSim_useEnvironment(char* reply, size_t replySize) {
  const tSimulationProblem* problem = useEnvironmentBoards();
  return answer(problem == nullptr, problem != nullptr ? problem->reason : "", reply, replySize);
}

extern "C" int kqvyrbdSim_faults(const char* directory, const char* command, char* reply,
                                 size_t replySize) {
  if (directory == nullptr || command == nullptr)
    return answer(false, "no directory or command", reply, replySize);
  tFaultControl control;
  std::string text;
  // When open() fails the command is not run, and `text` keeps the reason from open().
  const bool done = control.open(directory, text) && runFaultCommand(control, command, text);
  return answer(done, text, reply, replySize);
}
