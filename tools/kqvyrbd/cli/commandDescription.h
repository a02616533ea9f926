// How a command describes itself: its words, its options and its help, and the function
// that runs it. The parser, the help text and the dispatcher all work from these records.
#pragma once

#include <span>

#include "tools/kqvyrbd/cli/options.h"

namespace kqvexilbdu::tool {

class tCommandContext;

enum class eOptionKind {
  kRequired,  // must be given
  kOptional,  // may be left out
};

// An option as a command takes it: one of the tool's options (options.h), whether the
// command needs it, and what it does for this command.
struct tOptionDescription {
  const tOption* option;
  eOptionKind kind;
  const char* help;  // one line

  constexpr const char* name() const { return option->name; }
  constexpr const char* value() const { return option->value; }
  constexpr bool isSwitch() const { return option->isSwitch(); }
};

// What a command needs beyond its own options.
enum eCommandTrait : unsigned {
  kNeedsNothing = 0,
  kUsesBoards = 1u << 0,    // works on the simulated boards of --simulate / --sim-dir
  kSelectsBoard = 1u << 1,  // takes --rin or --serial; with neither, the only board there is
  kNeedsKey = 1u << 2,      // changes the board: takes --key-file, --key-env or --key-prompt
  kJsonLines = 1u << 3,     // with --json, JSON Lines: a line per table row and a summary
  kEveryBoard = 1u << 4,    // with neither --rin nor --serial, works on every board
  kTakesKey = 1u << 5,      // may change the board: takes a key source, and does without one
};

struct tCommandDescription {
  const char* group;    // "sdram"
  const char* action;   // "read"; null when the group is the whole command
  const char* summary;  // one line for the lists
  const char* details;  // paragraphs and examples for --help; may be null
  std::span<const tOptionDescription> options;
  unsigned traits;
  void (*run)(tCommandContext& context);
};

// A command word that has sub-commands (bar, sdram, ...), with its line for the tool's help.
struct tGroupDescription {
  const char* group;
  const char* summary;
};

}  // namespace kqvexilbdu::tool
