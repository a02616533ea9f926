// The parsed command line: the command it names and the values of its options.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/cli/commandDescription.h"
#include "tools/kqvyrbd/cli/numbers.h"

namespace kqvexilbdu::tool {

// Options every command takes, wherever they stand on the line.
inline constexpr tOptionDescription kGlobalOptions[] = {
    {"--json", eOptionKind::kSwitch, nullptr, "print one JSON object instead of tables"},
    {"--simulate", eOptionKind::kOptional, "N",
     "work on N simulated boards (1 to 64) held in memory"},
    {"--sim-dir", eOptionKind::kOptional, "DIR",
     "work on simulated boards whose state lives in DIR (created on first use)"},
    {"--help", eOptionKind::kSwitch, nullptr, "show help for the command (also -h)"},
    {"--version", eOptionKind::kSwitch, nullptr, "show the tool's and the library's versions"},
};

inline constexpr tOptionDescription kBoardOptions[] = {
    {"--rin", eOptionKind::kOptional, "N", "the board's RIN"},
    {"--serial", eOptionKind::kOptional, "S", "the board's serial number, instead of --rin"},
};

// What a command does with neither --rin nor --serial, for its help.
inline constexpr const char* kOnlyBoardDefault =
    "With neither, the command works on the only board there is; with several, name one.";
inline constexpr const char* kEveryBoardDefault = "With neither, every board.";

inline constexpr tOptionDescription kKeyOptions[] = {
    {"--key-file", eOptionKind::kOptional, "FILE",
     "read the key from FILE (its first line; '-' for stdin)"},
    {"--key-env", eOptionKind::kOptional, "NAME", "take the key from environment variable NAME"},
    {"--key-prompt", eOptionKind::kSwitch, nullptr,
     "ask for the key without echo (stdin must be a terminal)"},
};

class tUsageError;

// "value '121' for --value is out of range: use 0 to 120".
tUsageError outOfRange(std::string_view name, std::string_view value, uint64_t min, uint64_t max);

class tArguments {
 public:
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

  bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
  // The value of an option, or nothing when it was not given.
  std::optional<std::string_view> text(std::string_view name) const;
  // As text(), but a missing option is a usage error.
  std::string_view requiredText(std::string_view name) const;

  // A number option. Usage error when it is missing (no fallback), not a number of that
  // style, or larger than `max`.
  uint64_t number(std::string_view name, uint64_t max,
                  eNumberStyle style = eNumberStyle::kPlain) const;
  uint64_t number(std::string_view name, uint64_t max, eNumberStyle style, uint64_t fallback) const;
  // A number option that must lie in [min, max]; a usage error naming that range when it
  // is missing, not a number, or outside it. With a fallback, a missing option is that.
  uint64_t numberIn(std::string_view name, uint64_t min, uint64_t max,
                    eNumberStyle style = eNumberStyle::kPlain) const;
  uint64_t numberIn(std::string_view name, uint64_t min, uint64_t max, eNumberStyle style,
                    uint64_t fallback) const {
    return has(name) ? numberIn(name, min, max, style) : fallback;
  }
  uint32_t number32(std::string_view name, eNumberStyle style = eNumberStyle::kPlain) const {
    return static_cast<uint32_t>(number(name, UINT32_MAX, style));
  }
  uint32_t number32(std::string_view name, eNumberStyle style, uint32_t fallback) const {
    return static_cast<uint32_t>(number(name, UINT32_MAX, style, fallback));
  }
  uint8_t flag8(std::string_view name) const {
    return static_cast<uint8_t>(number(name, UINT8_MAX, eNumberStyle::kPlain, 0));
  }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// "kqvyrbd help [COMMAND...]" is "kqvyrbd [COMMAND...] --help".
inline constexpr std::string_view kHelpWord = "help";

struct tCommandLine {
  const tCommandDescription* command = nullptr;  // null when no command word resolved
  const tGroupDescription* group = nullptr;      // the group word, when it has sub-commands
  tArguments arguments;
  bool help = false;
  bool helpWord = false;  // the line began with the help word
  bool version = false;
  // The words of an action of two words ("fault" of "sim fault add") read so far.
  std::string partialAction;
};

// Reads argv. Throws tUsageError for an unknown command or option, an option without its
// value, an option given twice or a word that has no place; missing required options are
// reported too unless --help was given.
tCommandLine parseCommandLine(int argc, const char* const* argv);

// "sdram read", "list": the command's words.
std::string commandName(const tCommandDescription& command);

// The options `command` takes besides the tool's own (kGlobalOptions): its own, then the
// board's and the key's where it takes them.
std::vector<const tOptionDescription*> commandOptionsOf(const tCommandDescription& command);
// The actions of a group, in the table's order.
std::vector<std::string_view> actionsOf(const tGroupDescription& group);
// The words that may come first: command groups, commands of their own, and the help word.
std::vector<std::string_view> firstWords();

}  // namespace kqvexilbdu::tool
