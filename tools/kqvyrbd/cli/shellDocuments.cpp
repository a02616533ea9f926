#include "tools/kqvyrbd/cli/shellDocuments.h"

#include <set>
#include <string>
#include <vector>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/cli/help.h"
#include "tools/kqvyrbd/exitCodes.h"

#ifndef KQVYRBD_TOOL_VERSION
#define KQVYRBD_TOOL_VERSION "unknown"
#endif

namespace kqvexilbdu::tool {
namespace {

// Every option of a command, its own first and the tool's own last; the tool's own options
// without a command.
std::vector<const tOptionDescription*> optionsOf(const tCommandDescription* command) {
  std::vector<const tOptionDescription*> all;
  if (command != nullptr) all = commandOptionsOf(*command);
  for (const auto& option : kGlobalOptions) all.push_back(&option);
  return all;
}

template <typename tWords>
std::string joined(const tWords& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string optionWords(const tCommandDescription* command) {
  std::vector<std::string> names;
  for (const auto* option : optionsOf(command)) names.emplace_back(option->name);
  return joined(names);
}

// The words that may follow each sequence of command words: "" the first word, "sdram" its
// actions, "sdram read" the options of that command.
struct tCompletionCase {
  std::string words;
  std::string choices;
};

std::vector<tCompletionCase> completionCases() {
  std::vector<tCompletionCase> cases;
  for (const auto* command : allCommands()) {
    cases.push_back({commandName(*command), optionWords(command)});
  }
  for (const auto& group : allGroups()) cases.push_back({group.group, joined(actionsOf(group))});
  cases.push_back({"", joined(firstWords()) + " " + optionWords(nullptr)});
  return cases;
}

// Options that take a value, and those whose value is a file or a directory.
std::string valuedOptions(bool filesOnly) {
  std::set<std::string> names;
  for (const auto* command : allCommands()) {
    for (const auto* option : optionsOf(command)) {
      if (option->kind == eOptionKind::kSwitch) continue;
      const std::string_view value = option->value;
      if (!filesOnly || value == "FILE" || value == "DIR") names.insert(option->name);
    }
  }
  return joined(names);
}

// The shell function's body is the same in bash and zsh; only how it is given the words
// and how it answers differ.
void writeCompletionLogic(std::FILE* out) {
  std::fprintf(
      out,
      "  local valued=\" %s \" files=\" %s \"\n"
      "  local sofar=\"\" word skip=0 i\n"
      "  for ((i = 1; i < current; i++)); do\n"
      "    word=\"${typed[i]}\"\n"
      "    if ((skip)); then skip=0; continue; fi\n"
      "    case \"$word\" in\n"
      "      -*) [[ \"$word\" != *=* && \"$valued\" == *\" $word \"* ]] && skip=1 ;;\n"
      "      *) [[ -z \"$sofar\" && \"$word\" == %s ]] || sofar=\"${sofar:+$sofar }$word\" ;;\n"
      "    esac\n"
      "  done\n"
      "  local previous=\"${typed[current - 1]}\"\n"
      "  if ((current > 1)) && [[ \"$valued\" == *\" $previous \"* ]]; then\n"
      "    [[ \"$files\" == *\" $previous \"* ]] && files_wanted=1\n"
      "    return 0\n"
      "  fi\n"
      "  case \"$sofar\" in\n",
      valuedOptions(false).c_str(), valuedOptions(true).c_str(), std::string(kHelpWord).c_str());
  for (const auto& entry : completionCases()) {
    std::fprintf(out, "    \"%s\") choices=\"%s\" ;;\n", entry.words.c_str(),
                 entry.choices.c_str());
  }
  std::fputs("  esac\n", out);
}

void writeBash(std::FILE* out) {
  std::fputs(
      "# bash completion for kqvyrbd, made from its command table by kqvyrbd itself.\n"
      "_kqvyrbd() {\n"
      "  local -a typed=(\"${COMP_WORDS[@]}\")\n"
      "  local current=$COMP_CWORD files_wanted=0 choices=\"\"\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "  COMPREPLY=()\n"
      "  _kqvyrbd_choose\n"
      "  if ((files_wanted)); then\n"
      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "_kqvyrbd_choose() {\n",
      out);
  writeCompletionLogic(out);
  std::fputs("}\ncomplete -o filenames -F _kqvyrbd kqvyrbd\n", out);
}

void writeZsh(std::FILE* out) {
  std::fputs(
      "#compdef kqvyrbd\n"
      "# zsh completion for kqvyrbd, made from its command table by kqvyrbd itself.\n"
      "_kqvyrbd_choose() {\n",
      out);
  writeCompletionLogic(out);
  std::fputs(
      "}\n"
      "_kqvyrbd() {\n"
      "  emulate -L zsh -o ksh_arrays\n"
      "  local -a typed=(\"${words[@]}\")\n"
      "  local current=$((CURRENT - 1)) files_wanted=0 choices=\"\"\n"
      "  _kqvyrbd_choose\n"
      "  if ((files_wanted)); then\n"
      "    _files\n"
      "  else\n"
      "    compadd -- ${=choices}\n"
      "  fi\n"
      "}\n"
      "_kqvyrbd \"$@\"\n",
      out);
}

// Text for roff: a backslash doubled, a line that would start with a dot or a quote escaped.
std::string roff(std::string_view text) {
  std::string escaped;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) escaped += "\\&";
    if (c == '\\') {
      escaped += "\\e";
    } else if (c == '-') {
      escaped += "\\-";
    } else {
      escaped += c;
    }
    lineStart = c == '\n';
  }
  return escaped;
}

void writeOptionItems(std::FILE* out, const std::vector<const tOptionDescription*>& options) {
  for (const auto* option : options) {
    std::string item = std::string("\\fB") + roff(option->name) + "\\fR";
    if (option->value != nullptr) item += std::string(" \\fI") + option->value + "\\fR";
    std::fprintf(out, ".TP\n%s\n%s\n", item.c_str(), roff(option->help).c_str());
  }
}

void writeMan(std::FILE* out) {
  std::fprintf(out,
               ".\\\" The man page of kqvyrbd, made from its command table by kqvyrbd itself.\n"
               ".TH KQVYRBD 1 \"\" \"kqvyrbd %s\" \"User Commands\"\n"
               ".SH NAME\nkqvyrbd \\- operate PCI Express FPGA boards through the kqVyrBDu "
               "library\n"
               ".SH SYNOPSIS\n.B kqvyrbd\n[\\fB\\-\\-json\\fR] [\\fB\\-\\-simulate\\fR \\fIN\\fR] "
               "[\\fB\\-\\-sim\\-dir\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
               ".br\n.B kqvyrbd help\n[\\fICOMMAND\\fR]\n"
               ".SH DESCRIPTION\n.nf\n%s.fi\n"
               ".SH OPTIONS\nOptions of every command:\n",
               KQVYRBD_TOOL_VERSION, roff(kToolIntroduction).c_str());
  writeOptionItems(out, optionsOf(nullptr));
  std::fputs(".SH COMMANDS\n", out);
  for (const auto* command : allCommands()) {
    std::fprintf(out, ".SS %s\n.B kqvyrbd %s\n.PP\n%s.\n", roff(commandName(*command)).c_str(),
                 roff(usageWords(*command)).c_str(), roff(command->summary).c_str());
    if (command->details != nullptr) {
      std::fprintf(out, ".PP\n.nf\n%s\n.fi\n", roff(command->details).c_str());
    }
    writeOptionItems(out, commandOptionsOf(*command));
  }
  std::fprintf(out, ".SH NOTES\n.nf\n%s.fi\n", roff(kToolDetails).c_str());
  std::fputs(".SH ENVIRONMENT\n", out);
  for (const auto& variable : environmentVariables()) {
    std::fprintf(out, ".TP\n\\fB%s\\fR\n%s\n", roff(variable.name).c_str(),
                 roff(variable.meaning).c_str());
  }
  std::fputs(".SH EXIT STATUS\n", out);
  for (const auto& exit : kExitCodeMeanings) {
    std::fprintf(out, ".TP\n\\fB%d\\fR\n%s\n", exit.code, roff(exit.meaning).c_str());
  }
  std::fputs(
      ".SH SEE ALSO\nThe tool's README and sim/README.md, installed with the "
      "documentation.\n",
      out);
}

}  // namespace

bool writeShellDocument(std::FILE* out, std::string_view kind) {
  if (kind != "bash" && kind != "zsh" && kind != "man") return false;
  if (kind == "bash") {
    writeBash(out);
  } else if (kind == "zsh") {
    writeZsh(out);
  } else {
    writeMan(out);
  }
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

}  // namespace kqvexilbdu::tool
