// Where debugger output goes when no listener takes it (control.h, setDebugListener): by
// default nowhere, as on Windows with no debugger attached; with KQVYRBD_DEBUG_OUTPUT=stderr
// to the standard error, and with KQVYRBD_DEBUG_OUTPUT=PATH appended to the file PATH,
// each text as one line "[PID] text", as a debug-output viewer shows it. The file is made
// 0600 when missing and never through a link; an existing one must be a regular file of
// ours with no other name (else the output is dropped, said once on stderr). The variable
// is read at the first text.
#pragma once

namespace kqvexilbdu::emu {

inline constexpr const char* kDebugOutputVariable = "KQVYRBD_DEBUG_OUTPUT";

void writeDebugOutput(const char* text);

}  // namespace kqvexilbdu::emu
