// A small DLL that stands in for the shipped library in the tests of the import
// redirection: it reaches the same system functions through its import table (file and
// device I/O, device interface enumeration, events, threads, debugger output) and
// reports each Win32 failure as the error its own GetLastError read.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#if defined(KQVYRBD_STANDIN_BUILDING)
#define KQVYRBD_STANDIN_API __declspec(dllexport)
#else
#define KQVYRBD_STANDIN_API __declspec(dllimport)
#endif

extern "C" {

// Opens `path`, sends one buffered I/O control request and closes the handle again.
// Returns ERROR_SUCCESS or the first Win32 error on the way.
KQVYRBD_STANDIN_API DWORD standin_controlDevice(const char* path, DWORD code, const void* input,
                                                DWORD inputLength, void* output, DWORD outputLength,
                                                DWORD* bytesReturned);

// Lists the present device interfaces of `interfaceClass`: `*count` receives their
// number, `path` (of `pathCapacity` bytes) the path of the first one, or "" when there
// is none. Returns ERROR_SUCCESS or the first Win32 error on the way.
KQVYRBD_STANDIN_API DWORD standin_listInterfaces(const GUID* interfaceClass, char* path,
                                                 DWORD pathCapacity, DWORD* count);

// Starts a thread with _beginthreadex that signals an event and ends with
// _endthreadex(exitCode); waits for both and closes both handles. `*threadExitCode`
// receives what GetExitCodeThread read. Returns ERROR_SUCCESS or the first Win32 error.
KQVYRBD_STANDIN_API DWORD standin_runThread(unsigned exitCode, DWORD* threadExitCode);

// Formats `value` with _vsnprintf_s into a bounded line and writes it to the debugger
// output. Returns what _vsnprintf_s returned.
KQVYRBD_STANDIN_API int standin_traceValue(const char* label, unsigned value);

}  // extern "C"
