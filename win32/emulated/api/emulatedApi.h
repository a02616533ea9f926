// The emulated Win32 functions, in namespace kqvexilbdu::emu.
//
// On Linux win32api.h declares them as well and makes them visible by their Win32 names
// (the shared library's symbols keep the namespace). A Windows test program that compiles the
// emulation in points the library's imports at these instead, and passes handles that are not ours
// (isEmulatedHandle) on to the system's own functions.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "win32/emulated/api/platformHeaders.h"

namespace kqvexilbdu::emu {

bool isEmulatedHandle(HANDLE handle) noexcept;

#include "win32/emulated/api/win32Functions.inc"

}  // namespace kqvexilbdu::emu
