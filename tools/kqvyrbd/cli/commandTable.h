// Every command of the tool and every command group, in the order the help lists them.
#pragma once

#include <span>
#include <string_view>

#include "tools/kqvyrbd/cli/commandDescription.h"

namespace kqvexilbdu::tool {

std::span<const tCommandDescription* const> allCommands();
std::span<const tGroupDescription> allGroups();

// The group with that word, or null.
const tGroupDescription* findGroup(std::string_view word);
// The command with these words (action null for a command without sub-commands), or null.
const tCommandDescription* findCommand(std::string_view group, std::string_view action);

}  // namespace kqvexilbdu::tool
