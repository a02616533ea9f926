// The options' values as completion offers them (their types are in options.h: a word of a
// fixed list, a file, a directory, a board's RIN or serial number, an environment
// variable's name); the commands check their words against the same lists.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/cli/commandDescription.h"

namespace kqvexilbdu::tool {

// "fpga or cpld", "temperature, power or frequency".
std::string choiceText(std::span<const std::string_view> choices);

// Every option of a command, its own first and the tool's own last; the tool's own options
// for a null command.
std::vector<const tOptionDescription*> everyOptionOf(const tCommandDescription* command);

// Every option of any command that takes a value, once by name, in the order of names.
struct tValuedOption {
  std::string_view name;
  const tOption* option;
};
std::vector<tValuedOption> valuedOptions();

// "a b c": words joined by spaces, for the completion scripts.
std::string spaced(std::span<const std::string_view> words);

}  // namespace kqvexilbdu::tool
