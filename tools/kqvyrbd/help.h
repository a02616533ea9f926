// The help texts: the tool's, a command group's and a command's.
#pragma once

#include <cstdio>

#include "tools/kqvyrbd/arguments.h"

namespace kqvexilbdu::tool {

// The help for the deepest level that `line` names.
void printHelp(std::FILE* out, const tCommandLine& line);

}  // namespace kqvexilbdu::tool
