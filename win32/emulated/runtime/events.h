// Events as the platform itself signals them.
#pragma once

#include "win32/win32.h"

namespace kqvexilbdu::emu {

// Sets an emulated event on behalf of a completing request: not counted as a call, and a
// handle that is no open event is ignored, as the system ignores an OVERLAPPED's bad
// event. The low bit of an OVERLAPPED's hEvent is a flag, not part of the handle. Locks the
// event's slot.
void signalEventQuietly(HANDLE event);

}  // namespace kqvexilbdu::emu
