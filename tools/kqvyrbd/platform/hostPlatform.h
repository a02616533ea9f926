// The few things the tool needs from its host that POSIX and Windows spell differently;
// each platform has a file of its own (hostPosix.cpp, hostWindows.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

// Clears `count` bytes at `bytes` in a way the compiler keeps (key material).
void wipeBytes(void* bytes, size_t count) noexcept;

// Keeps key material out of crash dumps from now on, before a key is read: no core file
// (RLIMIT_CORE 0) and no dump or ptrace attach by others (PR_SET_DUMPABLE 0) on Linux; on
// Windows no error dialog and no error report with the process's heap.
void keepKeysOutOfCrashDumps() noexcept;

// Sets the variable `name` of the process's environment, as the C runtime's getenv and
// Windows' GetEnvironmentVariableW (also a DLL's) see it; an empty `value` removes it. The
// tool reads the environment with emu::environmentText (base/text/environmentText.h), as the
// simulation DLL does.
void setEnvironmentVariable(const char* name, const std::string& value);

// The file at `path` (UTF-8) opened as std::fopen opens it with `mode`: on Windows through
// _wfopen, so that a name in any script is the file it names. nullptr and errno on failure.
std::FILE* openFile(std::string_view path, const char* mode);

#if defined(_WIN32)
// The command line as wmain gets it, each argument in UTF-8. Throws tUsageError naming an
// argument that is no Unicode (a lone surrogate): no file may be made of another name.
std::vector<std::string> utf8Arguments(int argc, const wchar_t* const* argv);

// `text` (UTF-8: a file name, a variable) for Windows' wide functions. Throws tUsageError
// naming it when it is not UTF-8.
std::wstring wideText(std::string_view text);

// Runs `call` with the C runtime's stderr (a DLL's too, which shares the runtime) going into
// a pipe, and returns what was written there: what a DLL would have printed, for the tool
// to report in its own words. At most 64 KiB are kept.
std::string standardErrorOf(void (*call)());
#endif

// Sets the standard streams up as the tool uses them, once at start-up: data through stdin
// and stdout passes unchanged (Windows: binary mode, no CR LF translation), and the UTF-8
// text of the reports shows as such on a console.
void prepareStandardStreams();

// One line typed at the terminal on stdin (isTerminal(stdin) holds), as text, without its
// line end: on a Windows
// console read in UTF-16 (the console's "\r\n" is its line end) and kept as UTF-8; a line
// of more than `limit` bytes is read to its end and cut there. Empty at the end of input,
// or when the read fails or is interrupted.
std::optional<std::string> readTypedLine(size_t limit);

// True when "\033[K" on stderr clears the rest of the line: a terminal on POSIX; on Windows
// a console with virtual-terminal processing, which prepareStandardStreams() turns on where
// the console has it (Windows 10 and later). Otherwise progress is redrawn with spaces.
bool standardErrorClearsLines();

// True when the user's locale shows UTF-8 (LC_ALL, LC_CTYPE, LANG on POSIX; the console
// that prepareStandardStreams() set up on Windows). Only the character type is taken from
// the locale: numbers keep their '.'.
bool localeShowsUtf8();

// True when stdout is a pipe whose reader has gone (`kqvyrbd monitor | head -n 3`): output
// that nobody reads any more, not a fault to report.
bool standardOutputClosed();

}  // namespace kqvexilbdu::tool
