// The PowerShell completion, from the same command table as the other scripts: one native
// argument completer, with the words of each sequence of command words in a table and the
// choices of the options that have them. A value the table has no words for (a file, a
// folder, a number) is left to PowerShell's own completion of file names.
#include <string>
#include <vector>

#include "tools/kqvyrbd/cli/optionValues.h"
#include "tools/kqvyrbd/cli/shellDocuments.h"

namespace kqvexilbdu::tool {
namespace {

// `text` as a PowerShell string in single quotes (a quote is doubled).
std::string quoted(std::string_view text) {
  std::string quotedText = "'";
  for (const char c : text) {
    if (c == '\'') quotedText += '\'';
    quotedText += c;
  }
  return quotedText + "'";
}

// "a b c" as @('a', 'b', 'c').
std::string array(std::string_view spacedWords) {
  std::string list = "@(";
  size_t at = 0;
  bool first = true;
  while (at < spacedWords.size()) {
    const size_t end = std::min(spacedWords.find(' ', at), spacedWords.size());
    if (end > at) {
      list += (first ? "" : ", ") + quoted(spacedWords.substr(at, end - at));
      first = false;
    }
    at = end + 1;
  }
  return list + ")";
}

constexpr const char* kCompleter = R"(  $typed = @($commandAst.CommandElements |
    Where-Object { $_.Extent.EndOffset -lt $cursorPosition } | ForEach-Object { $_.ToString() })
  $sofar = @()
  $skip = $false
  for ($i = 1; $i -lt $typed.Count; $i++) {
    $word = $typed[$i]
    if ($skip) { $skip = $false; continue }
    if ($word.StartsWith('-')) {
      if (-not $word.Contains('=') -and $valued -contains $word) { $skip = $true }
      continue
    }
    if ($sofar.Count -eq 0 -and $word -eq 'help') { continue }
    $sofar += $word
  }
  $previous = if ($typed.Count -gt 1) { $typed[-1] } else { '' }
  if ($valued -contains $previous) {
    if (-not $values.ContainsKey($previous)) { return }
    $offered = $values[$previous]
  } else {
    $offered = $words[$sofar -join ' ']
  }
  $offered | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
  }
}
)";

}  // namespace

void writePowerShellCompletion(std::FILE* out) {
  std::fputs(
      "# PowerShell completion for kqvyrbd, made from its command table by kqvyrbd itself.\n"
      "# Load it in a profile: kqvyrbd --generate powershell | Out-String | Invoke-Expression\n"
      "Register-ArgumentCompleter -Native -CommandName kqvyrbd, kqvyrbd.exe -ScriptBlock {\n"
      "  param($wordToComplete, $commandAst, $cursorPosition)\n",
      out);
  std::vector<std::string_view> valued;
  for (const auto& option : valuedOptions()) valued.push_back(option.name);
  std::fprintf(out, "  $valued = %s\n  $values = @{\n", array(spaced(valued)).c_str());
  for (const auto& option : valuedOptions()) {
    if (option.option->type != eValueType::kChoice) continue;
    std::fprintf(out, "    %s = %s\n", quoted(option.name).c_str(),
                 array(spaced(option.option->choices)).c_str());
  }
  std::fputs("  }\n  $words = @{\n", out);
  for (const auto& entry : completionCases()) {
    std::fprintf(out, "    %s = %s\n", quoted(entry.words).c_str(), array(entry.choices).c_str());
  }
  std::fputs("  }\n", out);
  std::fputs(kCompleter, out);
}

}  // namespace kqvexilbdu::tool
