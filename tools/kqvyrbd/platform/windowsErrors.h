// The system's text for a Win32 error code (base/text/systemMessage.h), for the tool's
// messages on Windows.
#pragma once

#include <string>

#include "base/text/systemMessage.h"

namespace kqvexilbdu::tool {

using emu::systemMessage;

}  // namespace kqvexilbdu::tool
