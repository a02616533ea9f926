#include "tools/kqvyrbd/cli/help.h"

#include <string>

#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/exitCodes.h"

namespace kqvexilbdu::tool {

const char* const kToolIntroduction =
    "kqvyrbd: operate PCI Express FPGA boards through the kqVyrBDu library.\n"
    "\n"
    "Usage: kqvyrbd [--json] [--simulate N] [--sim-dir DIR] COMMAND [OPTIONS]\n";

const char* const kToolDetails =
    "Boards:\n"
#if defined(_WIN32)
    "  Without --simulate or --sim-dir the tool works on the boards of this machine, through\n"
    "  kqVyrBDu.dll beside kqvyrbd.exe and the boards' driver. With --simulate N (N boards in\n"
    "  memory, fresh for every run) or --sim-dir DIR (the boards' state lives in DIR and the\n"
    "  next run sees the same boards; --simulate N sets how many, otherwise as many as DIR\n"
    "  holds, 2 on first use) it loads ..\\sim\\kqVyrBDu.dll instead, which holds simulated\n"
    "  boards, as it does when KQVYRBD_SIMULATE or KQVYRBD_SIM_DIR is set.\n"
#else
    "  This host has no board driver, so the tool works on simulated boards. Without\n"
    "  --simulate or --sim-dir it makes 2 boards in memory, fresh for every run. With\n"
    "  --sim-dir DIR the boards' state lives in DIR and the next run sees the same boards\n"
    "  (--simulate N sets how many; otherwise as many as DIR holds, 2 on first use).\n"
#endif
    "\n"
    "Keys:\n"
    "  Commands that change a board need its key, never on the command line: --key-file FILE\n"
    "  (the file's first line), --key-env NAME (an environment variable) or --key-prompt (typed\n"
    "  without echo). Simulated boards take their key from KQVYRBD_SIM_KEY when they are made.\n"
    "\n"
    "Numbers are decimal or 0x hex; sizes, addresses and offsets may end in K or M.\n";

namespace {

constexpr tEnvironmentVariable kEnvironment[] = {
    {"KQVYRBD_SIMULATE",
     "N: work on N simulated boards (1 to 64) held in memory, as --simulate N does"},
    {"KQVYRBD_SIM_DIR",
     "DIR: work on simulated boards whose state lives in DIR, as --sim-dir DIR does; "
     "either option replaces both variables for the run"},
    {"KQVYRBD_SIM_KEY",
     "the key that simulated boards are made with (a board in a state directory keeps "
     "its own); unset or empty, the simulation's default key, kqvyrbd-simulated-board"},
#if !defined(_WIN32)  // a Windows console is set to UTF-8 by the tool itself
    {"LC_ALL, LC_CTYPE, LANG",
     "the locale: outside a UTF-8 one the tool prints ASCII only (C for degrees Celsius, - "
     "for a missing value, other characters escaped)"},
#endif
};

}  // namespace

std::span<const tEnvironmentVariable> environmentVariables() { return kEnvironment; }

std::string usageWords(const tCommandDescription& command) {
  std::string text = commandName(command);
  if ((command.traits & kSelectsBoard) != 0) text += " [--rin N | --serial S]";
  for (const auto& option : command.options) {
    std::string word = option.name();
    if (option.value() != nullptr) word += std::string(" ") + option.value();
    text += option.kind == eOptionKind::kRequired ? " " + word : " [" + word + "]";
  }
  if ((command.traits & kNeedsKey) != 0) text += " KEY-SOURCE";
  if ((command.traits & kTakesKey) != 0) text += " [KEY-SOURCE]";
  return text;
}

namespace {

// One row of a help table: the words, then what they do in the column after them.
std::string helpRow(std::string words, const char* meaning) {
  words.insert(0, "  ");
  if (words.size() < 22) words.append(22 - words.size(), ' ');
  return words + " " + meaning + "\n";
}

std::string optionLine(const tOptionDescription& option) {
  std::string words = option.name();
  if (option.value() != nullptr) words += std::string(" ") + option.value();
  return helpRow(words, option.help);
}

// `text` from column `indent`, wrapped before column 92.
std::string wrapped(std::string_view text, size_t indent) {
  constexpr size_t kWidth = 92;
  std::string lines(indent, ' ');
  size_t column = indent;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (column > indent && column + 1 + word.size() > kWidth) {
      lines += '\n';
      lines.append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      lines += ' ';
      ++column;
    }
    lines += word;
    column += word.size();
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return lines + "\n";
}

void printEnvironmentAndExitStatus(std::FILE* out) {
  std::fputs("\nEnvironment:\n", out);
  for (const auto& variable : kEnvironment) {
    std::fprintf(out, "  %s\n%s", variable.name, wrapped(variable.meaning, 6).c_str());
  }
  std::fputs("\nExit status:\n", out);
  for (const auto& exit : kExitCodeMeanings) {
    std::fprintf(out, "  %d %s", exit.code, wrapped(exit.meaning, 4).c_str() + 4);
  }
}

void printCommandList(std::FILE* out, const char* group) {
  for (const auto* command : allCommands()) {
    if (group != nullptr && std::string_view(command->group) != group) continue;
    std::fputs(helpRow(commandName(*command), command->summary).c_str(), out);
  }
}

void printToolHelp(std::FILE* out) {
  std::fprintf(out, "%s\nCommands:\n", kToolIntroduction);
  printCommandList(out, nullptr);
  std::fputs(helpRow("help [COMMAND]", "show the help of the tool or of a command").c_str(), out);
  std::fputs("\nOptions of every command:\n", out);
  for (const auto& option : kGlobalOptions) std::fputs(optionLine(option).c_str(), out);
  std::fprintf(out, "\n%s", kToolDetails);
  printEnvironmentAndExitStatus(out);
  std::fputs(
      "\nRun 'kqvyrbd COMMAND --help' for a command's options, or 'kqvyrbd demo' for a guided "
      "tour.\n",
      out);
}

void printGroupHelp(std::FILE* out, const tGroupDescription& group) {
  std::fprintf(out, "kqvyrbd %s: %s\n\nCommands:\n", group.group, group.summary);
  printCommandList(out, group.group);
  std::fprintf(out, "\nRun 'kqvyrbd %s COMMAND --help' for its options.\n", group.group);
}

void printCommandHelp(std::FILE* out, const tCommandDescription& command) {
  std::string summary = command.summary;
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] -= 'a' - 'A';
  std::fprintf(out, "Usage: kqvyrbd %s\n\n%s.\n", usageWords(command).c_str(), summary.c_str());
  if (command.details != nullptr) std::fprintf(out, "\n%s\n", command.details);
  if (!command.options.empty()) {
    std::fputs("\nOptions:\n", out);
    for (const auto& option : command.options) std::fputs(optionLine(option).c_str(), out);
  }
  if ((command.traits & kSelectsBoard) != 0) {
    std::fputs("\nBoard (one of):\n", out);
    for (const auto& option : kBoardOptions) std::fputs(optionLine(option).c_str(), out);
    std::fprintf(out, "  %s\n",
                 (command.traits & kEveryBoard) != 0 ? kEveryBoardDefault : kOnlyBoardDefault);
  }
  if ((command.traits & (kNeedsKey | kTakesKey)) != 0) {
    std::fputs("\nKEY-SOURCE (one of; the key is never printed):\n", out);
    for (const auto& option : kKeyOptions) std::fputs(optionLine(option).c_str(), out);
  }
  std::fputs("\nEvery command also takes --json, --simulate N, --sim-dir DIR and --help.\n", out);
}

}  // namespace

void printHelp(std::FILE* out, const tCommandLine& line) {
  if (line.command != nullptr) {
    printCommandHelp(out, *line.command);
  } else if (line.group != nullptr) {
    printGroupHelp(out, *line.group);
  } else {
    printToolHelp(out);
  }
}

}  // namespace kqvexilbdu::tool
