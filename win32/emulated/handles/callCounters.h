// Per-function call counting and fault injection, shared by every emulated function.
#pragma once

#include <optional>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu {

// Counts one call of `function`. Returns the error that this call must fail with when an
// injected fault is due, in which case the function does nothing else: it sets that last
// error and returns its failure value.
std::optional<DWORD> countCall(eFunction function);

}  // namespace kqvexilbdu::emu
