// The system's text for a Win32 error code, for messages on Windows: one line, without its
// final full stop ("The system cannot find the path specified"), or "system error N" when
// the system has none. Windows only.
#pragma once

#include <string>

namespace kqvexilbdu::emu {

std::string systemMessage(unsigned long error);

}  // namespace kqvexilbdu::emu
