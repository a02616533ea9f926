// The one door through which library code reaches the Win32 API.
//
// On Windows this is the platform SDK itself. Everywhere else it is our emulated
// platform, which declares only what the library calls, with the real numeric values
// and Windows' 64-bit layouts, so that the same library source builds and behaves the
// same on both.
#pragma once

#include "win32/emulated/api/platformHeaders.h"
#if defined(_WIN32) && defined(KQVYRBD_LIBRARY_ON_EMULATION)
#include "win32/emulated/api/libraryOnEmulation.h"
#endif

#include <cstddef>

// Windows' own 64-bit layouts that the library relies on; both platforms must agree.
static_assert(sizeof(void*) == 8, "the library is built for 64-bit Windows layouts only");
static_assert(sizeof(DWORD) == 4);
static_assert(sizeof(GUID) == 16);
static_assert(sizeof(HANDLE) == 8);
static_assert(sizeof(OVERLAPPED) == 32);
static_assert(offsetof(OVERLAPPED, Internal) == 0);
static_assert(offsetof(OVERLAPPED, InternalHigh) == 8);
static_assert(offsetof(OVERLAPPED, hEvent) == 24);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, cbSize) == 0);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid) == 4);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, Reserved) == 24);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);
