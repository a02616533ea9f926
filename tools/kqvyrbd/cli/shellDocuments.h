// Documents made from the command table, so that they cannot drift from the tool: bash, zsh,
// fish and PowerShell completion scripts and the man page kqvyrbd(1). The build runs the
// tool to write them (kqvyrbd --generate bash|zsh|fish|powershell|man), and cmake --install
// puts them in place.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

// The hidden option that asks for a document; not in --help, as users never need it.
inline constexpr std::string_view kGenerateOption = "--generate";

// True for a document the tool makes: "bash", "zsh", "fish", "powershell" or "man".
bool isShellDocument(std::string_view kind);

// Writes the document `kind` (one that isShellDocument); false when writing `out` failed.
bool writeShellDocument(std::FILE* out, std::string_view kind);

// The fish completion (fishCompletion.cpp).
void writeFishCompletion(std::FILE* out);

// The PowerShell completion (powerShellCompletion.cpp).
void writePowerShellCompletion(std::FILE* out);

// The words that may follow each sequence of command words: "" the first word, "sdram" its
// actions, "sdram read" the options of that command (`choices`, separated by spaces).
struct tCompletionCase {
  std::string words;
  std::string choices;
};
std::vector<tCompletionCase> completionCases();

}  // namespace kqvexilbdu::tool
