// The fish completion, from the same command table as the bash and zsh scripts: fish wants
// one `complete` line for each word it offers, with the condition under which it applies.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/cli/optionValues.h"
#include "tools/kqvyrbd/cli/shellDocuments.h"

namespace kqvexilbdu::tool {
namespace {

// `text` as a fish string in single quotes.
std::string quoted(std::string_view text) {
  std::string fish = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') fish += '\\';
    fish += c;
  }
  return fish + "'";
}

// The words typed so far (the options and their values left out), the options that take a
// value, and the boards that `kqvyrbd list` shows for the simulation options typed.
constexpr const char* kFunctions = R"(function __kqvyrbd_words
    set -l tokens (commandline -opc)
    set -l words
    set -l skip 0
    for token in $tokens[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $token
            case '-*=*'
            case '-*'
                contains -- $token $__kqvyrbd_valued; and set skip 1
            case '*'
                if test (count $words) -eq 0 -a "$token" = help
                    continue
                end
                set -a words $token
        end
    end
    string join ' ' -- $words
end
function __kqvyrbd_at --argument-names wanted
    set -l words (__kqvyrbd_words)
    test "$words" = "$wanted"
end
function __kqvyrbd_boards --argument-names column
    set -l tokens (commandline -opc)
    set -l simulation
    set -l directory
    for i in (seq 2 (count $tokens))
        switch $tokens[$i]
            case --simulate --sim-dir
                set -l next (math $i + 1)
                test $next -le (count $tokens); or continue
                set -a simulation $tokens[$i] $tokens[$next]
                test $tokens[$i] = --sim-dir; and set directory $tokens[$next]
            case '--simulate=*'
                set -a simulation $tokens[$i]
            case '--sim-dir=*'
                set -a simulation $tokens[$i]
                set directory (string replace -- --sim-dir= '' $tokens[$i])
        end
    end
    # A state directory that is not there yet is not made for a completion.
    if test -n "$directory"; and not test -d "$directory"
        return
    end
    $tokens[1] $simulation list 2>/dev/null | awk -v c=$column '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && $3 ~ /^0x/ { print $c }'
end
)";

// The `complete` arguments that say what an option's value is.
std::string valueArguments(const tOptionDescription& option) {
  switch (option.option->type) {
    case eValueType::kSwitch:
      return "";
    case eValueType::kChoice:
      return " -x -a " + quoted(spaced(option.option->choices));
    case eValueType::kFile:
      return " -r -F";
    case eValueType::kDirectory:
      return " -x -a '(__fish_complete_directories (commandline -ct))'";
    case eValueType::kRin:
      return " -x -a '(__kqvyrbd_boards 2)'";
    case eValueType::kSerial:
      return " -x -a '(__kqvyrbd_boards 3)'";
    case eValueType::kVariable:
      return " -x -a '(set -nx)'";
    case eValueType::kNumber:
    case eValueType::kSize:
    case eValueType::kText:
      break;
  }
  return " -x";
}

void writeOption(std::FILE* out, const std::string& condition, const tOptionDescription& option) {
  const std::string name = std::string(option.name()).substr(2);
  const std::string shortName = name == "help" ? " -s h" : "";
  std::fprintf(out, "complete -c kqvyrbd%s -l %s%s%s -d %s\n", condition.c_str(), name.c_str(),
               shortName.c_str(), valueArguments(option).c_str(), quoted(option.help).c_str());
}

void writeWord(std::FILE* out, std::string_view after, std::string_view word, const char* about) {
  std::fprintf(out, "complete -c kqvyrbd -n %s -a %s -d %s\n",
               quoted("__kqvyrbd_at " + quoted(after)).c_str(), quoted(word).c_str(),
               quoted(about).c_str());
}

}  // namespace

void writeFishCompletion(std::FILE* out) {
  std::vector<std::string_view> valued;
  for (const auto& option : valuedOptions()) valued.push_back(option.name);
  std::fprintf(out,
               "# fish completion for kqvyrbd, made from its command table by kqvyrbd itself.\n"
               "set -g __kqvyrbd_valued %s\n%s"
               "complete -c kqvyrbd -f\n",
               spaced(valued).c_str(), kFunctions);
  for (const auto& group : allGroups()) writeWord(out, "", group.group, group.summary);
  std::vector<std::string> offered;  // the first words of actions of two words, once each
  for (const auto* command : allCommands()) {
    if (command->action == nullptr) {
      writeWord(out, "", command->group, command->summary);
      continue;
    }
    // An action of two words ("sim fault add") is offered a word at a time.
    const std::string_view action = command->action;
    const size_t space = action.find(' ');
    if (space == std::string_view::npos) {
      writeWord(out, command->group, action, command->summary);
      continue;
    }
    const std::string first(action.substr(0, space));
    const std::string after = std::string(command->group) + " " + first;
    if (std::find(offered.begin(), offered.end(), after) == offered.end()) {
      offered.push_back(after);
      writeWord(out, command->group, first, "its commands follow");
    }
    writeWord(out, after, action.substr(space + 1), command->summary);
  }
  writeWord(out, "", kHelpWord, "show the help of the tool or of a command");
  for (const auto& option : kGlobalOptions) writeOption(out, "", option);
  for (const auto* command : allCommands()) {
    const std::string condition = " -n " + quoted("__kqvyrbd_at " + quoted(commandName(*command)));
    for (const auto* option : commandOptionsOf(*command)) writeOption(out, condition, *option);
  }
}

}  // namespace kqvexilbdu::tool
