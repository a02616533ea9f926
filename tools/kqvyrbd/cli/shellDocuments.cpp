#include "tools/kqvyrbd/cli/shellDocuments.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/cli/help.h"
#include "tools/kqvyrbd/cli/optionValues.h"
#include "tools/kqvyrbd/exitCodes.h"

#ifndef KQVYRBD_TOOL_VERSION
#define KQVYRBD_TOOL_VERSION "unknown"
#endif

namespace kqvexilbdu::tool {
namespace {

std::string optionWords(const tCommandDescription* command) {
  std::vector<std::string_view> names;
  for (const auto* option : everyOptionOf(command)) names.emplace_back(option->name());
  return spaced(names);
}

}  // namespace

std::vector<tCompletionCase> completionCases() {
  std::vector<tCompletionCase> cases;
  for (const auto* command : allCommands()) {
    cases.push_back({commandName(*command), optionWords(command)});
  }
  for (const auto& group : allGroups()) {
    // An action of two words ("sim fault add") is offered a word at a time.
    std::vector<std::string_view> firsts;
    for (const std::string_view action : actionsOf(group)) {
      const std::string_view first = action.substr(0, action.find(' '));
      if (std::find(firsts.begin(), firsts.end(), first) != firsts.end()) continue;
      firsts.push_back(first);
      if (first.size() == action.size()) continue;
      std::vector<std::string_view> seconds;
      for (const std::string_view other : actionsOf(group)) {
        if (other.starts_with(std::string(first) + " "))
          seconds.push_back(other.substr(first.size() + 1));
      }
      cases.push_back({std::string(group.group) + " " + std::string(first), spaced(seconds)});
    }
    cases.push_back({group.group, spaced(firsts)});
  }
  cases.push_back({"", spaced(firstWords()) + " " + optionWords(nullptr)});
  return cases;
}

namespace {

// What the completion of an option's value is: `wanted` names how the shell completes it,
// `choices` the words where they are known.
std::string valueCase(const tValuedOption& option) {
  switch (option.option->type) {
    case eValueType::kChoice:
      return "choices=\"" + spaced(option.option->choices) + "\"";
    case eValueType::kFile:
      return "wanted=files";
    case eValueType::kDirectory:
      return "wanted=directories";
    case eValueType::kRin:
      return "choices=\"$(_kqvyrbd_boards 2 \"${typed[0]}\" \"${simulation[@]}\")\"";
    case eValueType::kSerial:
      return "choices=\"$(_kqvyrbd_boards 3 \"${typed[0]}\" \"${simulation[@]}\")\"";
    case eValueType::kVariable:
      return "wanted=variables";
    case eValueType::kSwitch:
    case eValueType::kNumber:
    case eValueType::kSize:
    case eValueType::kText:
      break;
  }
  return ":";  // no guess at a number
}

// The RINs (column 2) or serial numbers (column 3) of `kqvyrbd list` on the boards that the
// words typed so far choose. A state directory that is not there yet is not made for it.
constexpr const char* kBoardsFunction =
    "_kqvyrbd_boards() {\n"
    "  local column=$1 tool=$2 word directory=\"\" next=0\n"
    "  shift 2\n"
    "  for word in \"$@\"; do\n"
    "    if ((next)); then directory=$word; next=0; fi\n"
    "    case \"$word\" in\n"
    "      --sim-dir) next=1 ;;\n"
    "      --sim-dir=*) directory=${word#--sim-dir=} ;;\n"
    "    esac\n"
    "  done\n"
    "  directory=${directory/#\\~/$HOME}\n"
    "  [[ -z \"$directory\" || -d \"$directory\" ]] || return 0\n"
    "  \"${tool/#\\~/$HOME}\" \"$@\" list 2>/dev/null |\n"
    "    awk -v c=\"$column\" '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && $3 ~ /^0x/ { print $c }'\n"
    "}\n";

// The shell function's body is the same in bash and zsh; only how it is given the words
// and how it answers differ.
void writeCompletionLogic(std::FILE* out) {
  std::vector<std::string_view> valued;
  for (const auto& option : valuedOptions()) valued.push_back(option.name);
  std::fprintf(
      out,
      "  local valued=\" %s \"\n"
      "  local sofar=\"\" word skip=0 i\n"
      "  local -a simulation=()\n"
      "  for ((i = 1; i < current; i++)); do\n"
      "    word=\"${typed[i]}\"\n"
      "    if ((skip)); then skip=0; continue; fi\n"
      "    case \"$word\" in\n"
      "      --simulate|--sim-dir) simulation+=(\"$word\" \"${typed[i + 1]}\"); skip=1 ;;\n"
      "      --simulate=*|--sim-dir=*) simulation+=(\"$word\") ;;\n"
      "      -*) [[ \"$word\" != *=* && \"$valued\" == *\" $word \"* ]] && skip=1 ;;\n"
      "      *) [[ -z \"$sofar\" && \"$word\" == %s ]] || sofar=\"${sofar:+$sofar }$word\" ;;\n"
      "    esac\n"
      "  done\n"
      "  local previous=\"${typed[current - 1]}\"\n"
      "  if ((current > 1)) && [[ \"$valued\" == *\" $previous \"* ]]; then\n"
      "    case \"$previous\" in\n",
      spaced(valued).c_str(), std::string(kHelpWord).c_str());
  for (const auto& option : valuedOptions()) {
    std::fprintf(out, "      %s) %s ;;\n", std::string(option.name).c_str(),
                 valueCase(option).c_str());
  }
  std::fputs(
      "    esac\n"
      "    return 0\n"
      "  fi\n"
      "  case \"$sofar\" in\n",
      out);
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
      "  local current=$COMP_CWORD wanted=words choices=\"\"\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "  COMPREPLY=()\n"
      "  _kqvyrbd_choose\n"
      "  case $wanted in\n"
      "    files) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
      "    directories) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
      "    variables) COMPREPLY=($(compgen -e -- \"$cur\")) ;;\n"
      "    *) COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\")) ;;\n"
      "  esac\n"
      "}\n",
      out);
  std::fputs(kBoardsFunction, out);
  std::fputs("_kqvyrbd_choose() {\n", out);
  writeCompletionLogic(out);
  std::fputs("}\ncomplete -o filenames -F _kqvyrbd kqvyrbd\n", out);
}

void writeZsh(std::FILE* out) {
  std::fputs(
      "#compdef kqvyrbd\n"
      "# zsh completion for kqvyrbd, made from its command table by kqvyrbd itself.\n",
      out);
  std::fputs(kBoardsFunction, out);
  std::fputs("_kqvyrbd_choose() {\n", out);
  writeCompletionLogic(out);
  std::fputs(
      "}\n"
      "_kqvyrbd() {\n"
      "  emulate -L zsh -o ksh_arrays\n"
      "  local -a typed=(\"${words[@]}\")\n"
      "  local current=$((CURRENT - 1)) wanted=words choices=\"\"\n"
      "  _kqvyrbd_choose\n"
      "  case $wanted in\n"
      "    files) _files ;;\n"
      "    directories) _files -/ ;;\n"
      "    variables) compadd -- ${(k)parameters[(R)*export*]} ;;\n"
      "    *) compadd -- ${=choices} ;;\n"
      "  esac\n"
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
    std::string item = std::string("\\fB") + roff(option->name()) + "\\fR";
    if (option->value() != nullptr) item += std::string(" \\fI") + option->value() + "\\fR";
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
  writeOptionItems(out, everyOptionOf(nullptr));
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

bool isShellDocument(std::string_view kind) {
  return kind == "bash" || kind == "zsh" || kind == "fish" || kind == "powershell" || kind == "man";
}

bool writeShellDocument(std::FILE* out, std::string_view kind) {
  if (kind == "bash") {
    writeBash(out);
  } else if (kind == "zsh") {
    writeZsh(out);
  } else if (kind == "fish") {
    writeFishCompletion(out);
  } else if (kind == "powershell") {
    writePowerShellCompletion(out);
  } else if (kind == "man") {
    writeMan(out);
  }
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

}  // namespace kqvexilbdu::tool
