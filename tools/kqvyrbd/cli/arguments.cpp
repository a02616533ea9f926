#include "tools/kqvyrbd/cli/arguments.h"

#include <algorithm>
#include <vector>

#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/cli/suggestions.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

const tOptionDescription* findIn(std::span<const tOptionDescription> options,
                                 std::string_view name) {
  for (const auto& option : options) {
    if (name == option.option->name) return &option;
  }
  return nullptr;
}

// The option `name` as the resolved command (if any) or the tool itself takes it.
const tOptionDescription* findOption(const tCommandDescription* command, std::string_view name) {
  if (const auto* global = findIn(kGlobalOptions, name)) return global;
  if (command == nullptr) return nullptr;
  for (const auto* option : commandOptionsOf(*command)) {
    if (name == option->name()) return option;
  }
  return nullptr;
}

std::string topicOf(const tCommandLine& line) {
  if (line.command != nullptr) return commandName(*line.command);
  if (line.group != nullptr) return line.group->group;
  return {};
}

// "read or write", "read, write or clear": the actions of a group.
std::string choicesOf(const tGroupDescription& group) {
  const auto actions = actionsOf(group);
  std::string choices;
  for (size_t i = 0; i < actions.size(); ++i) {
    if (i != 0) choices += i + 1 == actions.size() ? " or " : ", ";
    choices += actions[i];
  }
  return choices;
}

// Every option that `command` takes (the tool's own with a null command), the tool's own
// first: of names equally near a mistyped one, a suggestion takes the first.
std::vector<std::string_view> optionNames(const tCommandDescription* command) {
  std::vector<std::string_view> names;
  for (const auto& option : kGlobalOptions) names.emplace_back(option.name());
  if (command == nullptr) return names;
  for (const auto* option : commandOptionsOf(*command)) names.emplace_back(option->name());
  return names;
}

bool someCommandTakes(std::string_view name) {
  for (const auto* command : allCommands()) {
    if (findOption(command, name) != nullptr) return true;
  }
  return false;
}

// Names other tools give to what an option of this one does.
constexpr std::pair<std::string_view, const tOption*> kOptionSynonyms[] = {
    {"--samples", &opt::kCount}, {"--refresh", &opt::kInterval}, {"--period", &opt::kInterval},
    {"--port", &opt::kListen},   {"--type", &opt::kKind},        {"--file", &opt::kIn},
    {"--output", &opt::kOut},    {"--input", &opt::kIn},
};

// The option of `command` that other tools call `name`, or null.
const tOption* synonymOf(const tCommandDescription& command, std::string_view name) {
  for (const auto& [other, option] : kOptionSynonyms) {
    if (!sameWord(name, other)) continue;
    for (const auto* taken : commandOptionsOf(command)) {
      if (taken->option == option) return option;
    }
  }
  return nullptr;
}

// What an unknown option may have meant, as the end of its message.
std::string optionHint(const tCommandLine& line, std::string_view name) {
  if (sameWord(name, "v") || sameWord(name, "version")) {
    return ": for the versions of the tool and the library, use --version";
  }
  // Whatever follows "--key" is a key: it is never repeated, and the way to give one is.
  if (sameWord(name, "key") || sameWord(name, "k") || sameWord(name, "password")) {
    return ": a key never comes from the command line, where process lists would show it; "
           "give --key-file FILE, --key-env NAME or --key-prompt";
  }
  if (line.command != nullptr) {
    if (const tOption* synonym = synonymOf(*line.command, name)) {
      return std::string(" (did you mean '") + synonym->name + "'?)";
    }
    return didYouMean(name, optionNames(line.command));
  }
  if (someCommandTakes(name)) return ": a command's options come after the command";
  if (const std::string global = didYouMean(name, optionNames(nullptr)); !global.empty()) {
    return global;
  }
  std::vector<std::string_view> all;
  for (const auto* command : allCommands()) {
    for (const auto option : optionNames(command)) all.push_back(option);
  }
  if (const auto other = nearestWords(name, all); !other.empty()) {
    return " (did you mean " + quotedChoices(other) +
           "? a command's options come after the command)";
  }
  return {};
}

[[noreturn]] void unknownOption(const tCommandLine& line, std::string_view name) {
  std::string message = "unknown option '" + std::string(name) + "'";
  if (line.command != nullptr) message += " for '" + commandName(*line.command) + "'";
  throw tUsageError(message + optionHint(line, name), topicOf(line));
}

// What an unknown first word may have meant: a command written as one word ("flash-update"),
// an action without its group ("update"), or a near word.
std::string commandHint(std::string_view word) {
  if (sameWord(word, "version"))
    return ": for the versions of the tool and the library, use --version";
  std::vector<std::string> named, byAction;
  for (const auto* command : allCommands()) {
    const std::string name = commandName(*command);
    if (sameWord(word, name)) named.push_back(name);
    if (command->action != nullptr && sameWord(word, command->action)) byAction.push_back(name);
  }
  if (!named.empty()) return " (did you mean " + quotedChoices(named) + "?)";
  if (!byAction.empty()) return " (did you mean " + quotedChoices(byAction) + "?)";
  // "temperature", "frequency": the long word of a command that takes its short form.
  std::vector<std::string> shortened;
  for (const auto known : firstWords()) {
    if (known.size() >= 3 && word.size() > known.size() && word.starts_with(known)) {
      shortened.emplace_back(known);
    }
  }
  if (!shortened.empty()) return " (did you mean " + quotedChoices(shortened) + "?)";
  return didYouMean(word, firstWords());
}

void takeWord(tCommandLine& line, std::string_view word, std::string_view previous) {
  if (line.command == nullptr && line.group == nullptr) {
    // "help help" asks for the help of help, which is the tool's.
    if (word == kHelpWord) {
      line.helpWord = true;
      return;
    }
    line.group = findGroup(word);
    if (line.group != nullptr) return;
    line.command = findCommand(word, {});
    if (line.command == nullptr) {
      throw tUsageError("unknown command '" + std::string(word) + "'" + commandHint(word), {},
                        std::string(word));
    }
    return;
  }
  if (line.command == nullptr) {
    if (word == kHelpWord) {  // "flash help" is "flash --help"
      line.helpWord = true;
      return;
    }
    // An action may be two words ("sim fault add"): the first is kept until the second.
    const std::string action = line.partialAction.empty()
                                   ? std::string(word)
                                   : line.partialAction + " " + std::string(word);
    line.command = findCommand(line.group->group, action);
    if (line.command == nullptr && line.partialAction.empty()) {
      for (const auto& known : actionsOf(*line.group)) {
        if (known.starts_with(action + " ")) {
          line.partialAction = action;
          return;
        }
      }
    }
    if (line.command == nullptr) {
      word = action;
      throw tUsageError("unknown " + std::string(line.group->group) + " command '" +
                            std::string(word) + "': choose " + choicesOf(*line.group) +
                            didYouMean(word, actionsOf(*line.group)),
                        topicOf(line), std::string(line.group->group) + " " + std::string(word));
    }
    return;
  }
  if (previous == "--version" && findOption(line.command, opt::kImageVersion.name) != nullptr) {
    throw tUsageError(
        "--version shows the versions of the tool and the library; the image's "
        "version is --image-version V",
        topicOf(line));
  }
  // A word after a key switch may be the key itself, given where it does not belong.
  if (previous == "--key-prompt") {
    throw tUsageError(
        "--key-prompt takes no value: it asks for the key (the word after it is "
        "not shown, as it may be one)",
        topicOf(line));
  }
  throw tUsageError("unexpected argument '" + std::string(word) + "'", topicOf(line));
}

// The short words for --help: -h, and on Windows /? as its own programs take it.
bool isHelpWord(std::string_view word) {
#if defined(_WIN32)
  if (word == "/?") return true;
#endif
  return word == "-h";
}

// A word that a shell user means as an option, not as the value of the one before it.
bool looksLikeOption(std::string_view word) { return word.starts_with("--") || isHelpWord(word); }

// Takes the option at argv[index] (and its value); returns the index of the last word used.
int takeOption(tCommandLine& line, int argc, const char* const* argv, int index) {
  std::string_view word = argv[index];
  if (isHelpWord(word)) word = "--help";
  std::string_view name = word;
  std::optional<std::string_view> inlineValue;
  if (const auto equals = word.find('='); equals != std::string_view::npos) {
    name = word.substr(0, equals);
    inlineValue = word.substr(equals + 1);
  }
  const tOptionDescription* described = findOption(line.command, name);
  if (described == nullptr) unknownOption(line, name);
  const tOption& option = *described->option;
  if (line.arguments.has(option)) {
    throw tUsageError("option '" + std::string(name) + "' given twice", topicOf(line));
  }
  if (option.isSwitch()) {
    if (inlineValue) {
      throw tUsageError("option '" + std::string(name) + "' takes no value", topicOf(line));
    }
    line.arguments.set(option, {});
    return index;
  }
  if (!inlineValue) {
    if (index + 1 >= argc) {
      throw tUsageError("option '" + std::string(name) + "' needs a value " + option.value,
                        topicOf(line));
    }
    const std::string_view next = argv[index + 1];
    // "--out --json" is a forgotten value far more often than a file named --json.
    if (looksLikeOption(next)) {
      throw tUsageError("option '" + std::string(name) + "' needs a value " + option.value +
                            ", and '" + std::string(next) + "' is an option: give the value " +
                            "(a value that begins with '-' is written " + std::string(name) +
                            "=VALUE)",
                        topicOf(line));
    }
    inlineValue = next;
    ++index;
  }
  // "--simulate list": the command word where the number belongs.
  const auto words = firstWords();
  const bool number = option.type == eValueType::kNumber || option.type == eValueType::kSize;
  if (number && line.command == nullptr &&
      std::find(words.begin(), words.end(), *inlineValue) != words.end()) {
    throw tUsageError("'" + std::string(*inlineValue) + "' after " + std::string(name) +
                          " is a command, and " + std::string(name) + " takes a number " +
                          option.value + " before it: " + std::string(name) + " 2 " +
                          std::string(*inlineValue),
                      topicOf(line));
  }
  const bool directory = option.type == eValueType::kDirectory;
  if (inlineValue->empty() && (directory || option.type == eValueType::kFile)) {
    throw tUsageError(std::string(name) +
                          (directory ? " needs a directory name" : " needs a file name") +
                          ", not an empty word",
                      topicOf(line));
  }
  line.arguments.set(option, std::string(*inlineValue));
  return index;
}

// Options that contradict each other: a command line gives at most one of each pair.
constexpr std::pair<const tOption*, const tOption*> kConflictingOptions[] = {
    {&opt::kVerify, &opt::kNoVerify},  // flash write
    {&opt::kNoWait, &opt::kTimeout},   // reconfigure: a time to wait, and no waiting
    {&opt::kIn, &opt::kSize},          // image make: a payload from a file or a generated one
};

void checkConflicts(const tCommandLine& line) {
  for (const auto& [first, second] : kConflictingOptions) {
    if (line.arguments.has(*first) && line.arguments.has(*second)) {
      throw tUsageError(std::string(first->name) + " and " + second->name +
                            " contradict each other: give one of them",
                        topicOf(line));
    }
  }
}

void checkComplete(const tCommandLine& line) {
  if (line.command == nullptr) {
    if (line.group != nullptr) {
      throw tUsageError("missing " + std::string(line.group->group) + " command: choose " +
                            choicesOf(*line.group),
                        topicOf(line));
    }
    throw tUsageError("missing command");
  }
  const tCommandDescription& command = *line.command;
  const tArguments& arguments = line.arguments;
  checkConflicts(line);
  for (const auto& option : command.options) {
    if (option.kind == eOptionKind::kRequired && !arguments.has(*option.option)) {
      throw tUsageError("missing option " + std::string(option.name()) + " " + option.value(),
                        topicOf(line));
    }
  }
  if ((command.traits & kSelectsBoard) != 0) {
    // With neither, the command finds the only board (tCommandContext::selectBoard).
    if (arguments.has(opt::kRin) && arguments.has(opt::kSerial)) {
      throw tUsageError("give --rin or --serial, not both", topicOf(line));
    }
  }
  if ((command.traits & (kNeedsKey | kTakesKey)) != 0) {
    int sources = 0;
    for (const auto& option : kKeyOptions) sources += arguments.has(*option.option) ? 1 : 0;
    if (sources == 0 && (command.traits & kNeedsKey) != 0) {
      throw tUsageError("'" + commandName(command) +
                            "' changes the board and needs its key: give --key-file FILE, "
                            "--key-env NAME or --key-prompt",
                        topicOf(line));
    }
    if (sources > 1) throw tUsageError("give one key source, not several", topicOf(line));
  }
}

// The command that the words after argv[index] name, skipping options and their values;
// null when they name none.
const tCommandDescription* commandAfter(int argc, const char* const* argv, int index) {
  tCommandLine probe;
  for (int rest = index + 1; rest < argc; ++rest) {
    const std::string_view word = argv[rest];
    if (word == "--") return nullptr;
    if (word.size() > 1 && word[0] == '-') {
      const tOptionDescription* option = findOption(nullptr, word);
      if (option != nullptr && !option->option->isSwitch()) ++rest;  // its value
      continue;
    }
    try {
      takeWord(probe, word, argv[rest - 1]);
    } catch (const tUsageError&) {
      return nullptr;
    }
    if (probe.command != nullptr) return probe.command;
  }
  return nullptr;
}

}  // namespace

tUsageError outOfRange(std::string_view name, std::string_view value, uint64_t min, uint64_t max) {
  return tUsageError("value '" + std::string(value) + "' for " + std::string(name) +
                     " is out of range: use " + std::to_string(min) + " to " + std::to_string(max));
}

std::optional<std::string_view> tArguments::text(const tOption& option) const {
  const auto found = values_.find(&option);
  if (found == values_.end()) return std::nullopt;
  return std::string_view(found->second);
}

std::string_view tArguments::requiredText(const tOption& option) const {
  const auto value = text(option);
  if (!value) throw tUsageError("missing option " + std::string(option.name));
  return *value;
}

uint64_t tArguments::number(const tOption& option, uint64_t max) const {
  return numberIn(option, 0, max);
}

uint64_t tArguments::numberIn(const tOption& option, uint64_t min, uint64_t max) const {
  const std::string_view value = requiredText(option);
  const bool size = option.type == eValueType::kSize;
  const auto parsed =
      parseNumber(value, size ? eNumberStyle::kSize : eNumberStyle::kPlain, UINT64_MAX);
  if (!parsed) {
    throw tUsageError("bad number '" + std::string(value) + "' for " + option.name +
                      (size ? ": use decimal or 0x hex, optionally with a K or M suffix"
                            : ": use decimal or 0x hex") +
                      ", " + std::to_string(min) + " to " + std::to_string(max));
  }
  if (*parsed < min || *parsed > max) throw outOfRange(option.name, value, min, max);
  return *parsed;
}

tCommandLine parseCommandLine(int argc, const char* const* argv) {
  tCommandLine line;
  int index = 1;
  try {
    bool optionsEnded = false;
    for (; index < argc; ++index) {
      const std::string_view word = argv[index];
      if (!optionsEnded && word == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && ((word.size() > 1 && word[0] == '-') || isHelpWord(word))) {
        index = takeOption(line, argc, argv, index);
      } else {
        takeWord(line, word, index > 1 ? argv[index - 1] : "");
      }
    }
    line.help = line.helpWord || line.arguments.has(opt::kHelp);
    line.version = line.arguments.has(opt::kVersion);
    if (!line.help && !line.version) checkComplete(line);
  } catch (const tUsageError& error) {
    // The refusal is in JSON when --json was read, or stands as an option (not where a
    // value belongs) among the words after the one refused.
    bool json = line.arguments.has(opt::kJson);
    for (int rest = index + 1; rest < argc && std::string_view(argv[rest]) != "--"; ++rest) {
      const auto* before = findOption(line.command, argv[rest - 1]);
      const bool value = before != nullptr && !before->isSwitch();  // "--out --json"
      json = json || (!value && std::string_view(argv[rest]) == opt::kJson.name);
    }
    if (line.command == nullptr && error.helpTopic().empty() && error.typedCommand().empty()) {
      // Refused before its command was read ("--json --json list"): the command the rest
      // of the line names, so that the refusal names it too.
      if (const tCommandDescription* command = commandAfter(argc, argv, index)) {
        throw tCommandLineError(tUsageError(error.what(), commandName(*command)), json);
      }
    }
    throw tCommandLineError(error, json);
  }
  return line;
}

std::string commandName(const tCommandDescription& command) {
  std::string name = command.group;
  if (command.action != nullptr) name += std::string(" ") + command.action;
  return name;
}

std::vector<const tOptionDescription*> commandOptionsOf(const tCommandDescription& command) {
  std::vector<const tOptionDescription*> options;
  auto add = [&options](std::span<const tOptionDescription> some) {
    for (const auto& option : some) options.push_back(&option);
  };
  add(command.options);
  if ((command.traits & kSelectsBoard) != 0) add(kBoardOptions);
  if ((command.traits & (kNeedsKey | kTakesKey)) != 0) add(kKeyOptions);
  return options;
}

std::vector<std::string_view> actionsOf(const tGroupDescription& group) {
  std::vector<std::string_view> actions;
  for (const auto* command : allCommands()) {
    if (command->action != nullptr && std::string_view(command->group) == group.group) {
      actions.emplace_back(command->action);
    }
  }
  return actions;
}

std::vector<std::string_view> firstWords() {
  std::vector<std::string_view> words;
  for (const auto& group : allGroups()) words.emplace_back(group.group);
  for (const auto* command : allCommands()) {
    if (command->action == nullptr) words.emplace_back(command->group);
  }
  words.emplace_back(kHelpWord);
  return words;
}

}  // namespace kqvexilbdu::tool
