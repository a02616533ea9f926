// The few things the tool needs from its host that POSIX and Windows spell differently;
// each platform has a file of its own (hostPosix.cpp, hostWindows.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace kqvexilbdu::tool {

// Clears `count` bytes at `bytes` in a way the compiler keeps (key material).
void wipeBytes(void* bytes, size_t count) noexcept;

// Keeps key material out of crash dumps from now on, before a key is read: no core file
// (RLIMIT_CORE 0) and no dump or ptrace attach by others (PR_SET_DUMPABLE 0) on Linux; on
// Windows no error dialog and no error report with the process's heap.
void keepKeysOutOfCrashDumps() noexcept;

// Sets the variable `name` of the process's environment, as the C runtime's getenv (also a
// DLL's) sees it; an empty `value` removes it.
void setEnvironmentVariable(const char* name, const std::string& value);

// Sets the standard streams up as the tool uses them, once at start-up: data through stdin
// and stdout passes unchanged (Windows: binary mode, no CR LF translation), and the UTF-8
// text of the reports shows as such on a console.
void prepareStandardStreams();

// True when the user's locale shows UTF-8 (LC_ALL, LC_CTYPE, LANG on POSIX; the console
// that prepareStandardStreams() set up on Windows). Only the character type is taken from
// the locale: numbers keep their '.'.
bool localeShowsUtf8();

// True when stdout is a pipe whose reader has gone (`kqvyrbd monitor | head -n 3`): output
// that nobody reads any more, not a fault to report.
bool standardOutputClosed();

}  // namespace kqvexilbdu::tool
