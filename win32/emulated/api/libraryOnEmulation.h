// The simulation build of the Windows DLL: the library's own Win32 calls go to the emulated
// platform compiled into the same DLL, while everything else in it (the C runtime, the
// thread library, the simulated board's own file and memory calls) keeps the system's.
//
// win32/win32.h includes this after the real headers when KQVYRBD_LIBRARY_ON_EMULATION is
// defined, which only the library's layers of that build are. Each name the library calls
// becomes the emulation's function, spelt out in full so that no argument-dependent lookup
// can find the system's one beside it. Threads stay the system's (_beginthreadex), so
// CloseHandle and WaitForSingleObject take both kinds of handle; the last error, the
// debugger output and the formatter are the system's as well: the emulation sets the
// system's last error as its last step.
#pragma once

#if !defined(_WIN32)
#error "win32/emulated/api/libraryOnEmulation.h is for the Windows simulation build only"
#endif

#include "win32/emulated/api/emulatedApi.h"

namespace kqvexilbdu::emu {

// An emulated handle to the emulation, any other (a thread's) to the system.
// (win32/emulated/api/anyHandle.cpp)
BOOL WINAPI closeAnyHandle(HANDLE object);
DWORD WINAPI waitForAnyObject(HANDLE object, DWORD milliseconds);

}  // namespace kqvexilbdu::emu

#define SetupDiGetClassDevsA ::kqvexilbdu::emu::SetupDiGetClassDevsA
#define SetupDiEnumDeviceInterfaces ::kqvexilbdu::emu::SetupDiEnumDeviceInterfaces
#define SetupDiGetDeviceInterfaceDetailA ::kqvexilbdu::emu::SetupDiGetDeviceInterfaceDetailA
#define SetupDiDestroyDeviceInfoList ::kqvexilbdu::emu::SetupDiDestroyDeviceInfoList
#define CreateFileA ::kqvexilbdu::emu::CreateFileA
#define DeviceIoControl ::kqvexilbdu::emu::DeviceIoControl
#define ReadFile ::kqvexilbdu::emu::ReadFile
#define WriteFile ::kqvexilbdu::emu::WriteFile
#define CancelIoEx ::kqvexilbdu::emu::CancelIoEx
#define GetOverlappedResult ::kqvexilbdu::emu::GetOverlappedResult
#define CreateEventA ::kqvexilbdu::emu::CreateEventA
#define SetEvent ::kqvexilbdu::emu::SetEvent
#define ResetEvent ::kqvexilbdu::emu::ResetEvent
#define CloseHandle ::kqvexilbdu::emu::closeAnyHandle
#define WaitForSingleObject ::kqvexilbdu::emu::waitForAnyObject
