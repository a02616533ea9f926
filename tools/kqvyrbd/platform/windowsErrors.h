// The system's text for a Win32 error code, for the tool's messages on Windows: one line,
// without its final full stop ("The system cannot find the file specified"), or
// "system error N" when the system has none.
#pragma once

#include <string>

namespace kqvexilbdu::tool {

std::string systemMessage(unsigned long error);

}  // namespace kqvexilbdu::tool
