// The platform's own declarations, beneath win32/win32.h and the emulation's functions:
// on Windows the platform SDK, everywhere else our stand-in (win32api.h).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h must come before the other platform headers.
// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <process.h>
#include <stdio.h>
// clang-format on
#else
#include "win32/emulated/api/win32api.h"
#endif
