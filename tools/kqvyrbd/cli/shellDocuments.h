// Documents made from the command table, so that they cannot drift from the tool: bash, zsh
// and fish completion scripts and the man page kqvyrbd(1). The build runs the tool to write
// them (kqvyrbd --generate bash|zsh|fish|man), and cmake --install puts them in place.
#pragma once

#include <cstdio>
#include <string_view>

namespace kqvexilbdu::tool {

// The hidden option that asks for a document; not in --help, as users never need it.
inline constexpr std::string_view kGenerateOption = "--generate";

// True for a document the tool makes: "bash", "zsh", "fish" or "man".
bool isShellDocument(std::string_view kind);

// Writes the document `kind` (one that isShellDocument); false when writing `out` failed.
bool writeShellDocument(std::FILE* out, std::string_view kind);

// The fish completion (fishCompletion.cpp).
void writeFishCompletion(std::FILE* out);

}  // namespace kqvexilbdu::tool
