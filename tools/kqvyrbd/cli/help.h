// The help texts: the tool's, a command group's and a command's.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "tools/kqvyrbd/cli/arguments.h"

namespace kqvexilbdu::tool {

// The help for the deepest level that `line` names.
void printHelp(std::FILE* out, const tCommandLine& line);

// The pieces of the help that the man page shows as well.
extern const char* const kToolIntroduction;
extern const char* const kToolDetails;

// The environment variables the tool reads: the name and what it does.
struct tEnvironmentVariable {
  const char* name;
  const char* meaning;
};
std::span<const tEnvironmentVariable> environmentVariables();
// "sdram read (--rin N | --serial S) --address A --length L [--out FILE]".
std::string usageWords(const tCommandDescription& command);

}  // namespace kqvexilbdu::tool
