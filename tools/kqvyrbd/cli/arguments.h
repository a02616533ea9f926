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
    {&opt::kJson, eOptionKind::kOptional, "print one JSON object instead of tables"},
    {&opt::kSimulate, eOptionKind::kOptional,
     "work on N simulated boards (1 to 64) held in memory"},
    {&opt::kSimDir, eOptionKind::kOptional,
     "work on simulated boards whose state lives in DIR (created on first use)"},
    {&opt::kHelp, eOptionKind::kOptional, "show help for the command (also -h)"},
    {&opt::kVersion, eOptionKind::kOptional, "show the tool's and the library's versions"},
};

inline constexpr tOptionDescription kBoardOptions[] = {
    {&opt::kRin, eOptionKind::kOptional, "the board's RIN"},
    {&opt::kSerial, eOptionKind::kOptional, "the board's serial number, instead of --rin"},
};

// What a command does with neither --rin nor --serial, for its help.
inline constexpr const char* kOnlyBoardDefault =
    "With neither, the command works on the only board there is; with several, name one.";
inline constexpr const char* kEveryBoardDefault = "With neither, every board.";

inline constexpr tOptionDescription kKeyOptions[] = {
    {&opt::kKeyFile, eOptionKind::kOptional,
     "read the key from FILE (its first line; '-' for stdin)"},
    {&opt::kKeyEnv, eOptionKind::kOptional, "take the key from environment variable NAME"},
    {&opt::kKeyPrompt, eOptionKind::kOptional,
     "ask for the key without echo (stdin must be a terminal)"},
};

class tUsageError;

// "value '121' for --value is out of range: use 0 to 120".
tUsageError outOfRange(std::string_view name, std::string_view value, uint64_t min, uint64_t max);

// The options of a parsed command line, each by its object in options.h; a number's style
// (sizes with K and M) is the option's type.
class tArguments {
 public:
  void set(const tOption& option, std::string value) { values_[&option] = std::move(value); }

  bool has(const tOption& option) const { return values_.find(&option) != values_.end(); }
  // The value of an option, or nothing when it was not given.
  std::optional<std::string_view> text(const tOption& option) const;
  // As text(), but a missing option is a usage error.
  std::string_view requiredText(const tOption& option) const;

  // A number option. Usage error when it is missing (no fallback), not a number of its
  // type, or larger than `max`.
  uint64_t number(const tOption& option, uint64_t max) const;
  uint64_t number(const tOption& option, uint64_t max, uint64_t fallback) const {
    return has(option) ? number(option, max) : fallback;
  }
  // A number option that must lie in [min, max]; a usage error naming that range when it
  // is missing, not a number, or outside it. With a fallback, a missing option is that.
  uint64_t numberIn(const tOption& option, uint64_t min, uint64_t max) const;
  uint64_t numberIn(const tOption& option, uint64_t min, uint64_t max, uint64_t fallback) const {
    return has(option) ? numberIn(option, min, max) : fallback;
  }
  uint32_t number32(const tOption& option) const {
    return static_cast<uint32_t>(number(option, UINT32_MAX));
  }
  uint32_t number32(const tOption& option, uint32_t fallback) const {
    return static_cast<uint32_t>(number(option, UINT32_MAX, fallback));
  }
  uint8_t flag8(const tOption& option) const {
    return static_cast<uint8_t>(number(option, UINT8_MAX, 0));
  }

 private:
  std::map<const tOption*, std::string> values_;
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

// Reads argv. Throws tCommandLineError for an unknown command or option, an option without
// its value (or with another option where its value belongs), an option given twice or a
// word that has no place; missing required options are reported too unless --help was
// given. "--" ends the options: the words after it are never read as options.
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
