// What the value of an option is, where a shell can know it: a word of a fixed list, a file,
// a directory, a board's RIN or serial number, an environment variable's name. Completion
// offers these; the commands check their words against the same lists.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/cli/commandDescription.h"

namespace kqvexilbdu::tool {

inline constexpr std::string_view kSensorChoices[] = {"temperature", "power", "frequency"};
inline constexpr std::string_view kImageKindChoices[] = {"fpga", "cpld"};

enum class eValueKind {
  kNone,       // a switch
  kFree,       // a number or name the shell cannot guess
  kChoice,     // one of choicesOf(option)
  kFile,       // FILE
  kDirectory,  // DIR
  kRin,        // a RIN of the boards `kqvyrbd list` shows
  kSerial,     // a serial number of those boards
  kVariable,   // the name of an environment variable
};

eValueKind valueKindOf(const tOptionDescription& option);

// The words an option takes from a fixed list; empty for other options.
std::span<const std::string_view> choicesOf(std::string_view option);

// "fpga or cpld", "temperature, power or frequency".
std::string choiceText(std::span<const std::string_view> choices);

// Every option of a command, its own first and the tool's own last; the tool's own options
// for a null command.
std::vector<const tOptionDescription*> everyOptionOf(const tCommandDescription* command);

// Every option of any command that takes a value, once by name, in the order of names.
struct tValuedOption {
  std::string_view name;
  eValueKind kind;
};
std::vector<tValuedOption> valuedOptions();

// "a b c": words joined by spaces, for the completion scripts.
std::string spaced(std::span<const std::string_view> words);

}  // namespace kqvexilbdu::tool
