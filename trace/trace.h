// Diagnostic lines for the Windows debugger output.
//
// A line is a 51-character bracketed prefix (component, source file, line, each in a
// fixed-width field), the message, and an ending; at most 511 characters, cut in the
// message so that the ending always fits. Every buffer lives on the stack; the settings
// are constant data that nothing changes.
#pragma once

#include <cstdint>

namespace kqvexilbdu::nKQORVO000 {

// The reporting site of a line, made by the caller on its stack.
struct tTraceContext {
  const char* file;
  int32_t line;
  const char* ending;  // appended after the message; every caller passes "\n"
};

inline constexpr int32_t kTraceLevel = 4096;
inline constexpr unsigned kTraceBufferSize = 512;
inline constexpr unsigned kTracePrefixLength = 51;

// Writes into the line buffer at `position`, with `room` bytes left (the position
// included), ends its part with a NUL and returns the position of that NUL.
using tTracePrefixFormatter = char* (*)(char* position, uint32_t room, const tTraceContext& context);
using tTraceOutput = void (*)(const char* text);
using tTraceAssertHook = void (*)(const tTraceContext& context, const char* expression);

struct tTraceSettings {
  tTraceOutput traceOutput;
  const tTracePrefixFormatter* tracePrefixFormatters;  // ended by a null entry
  tTraceAssertHook traceAssertHook;
  int32_t traceReportThreshold;
};

// The process-wide settings: static data, ready at load, never changed.
extern const tTraceSettings kTraceSettings;

// The seven prefix formatters, in their order in kTraceSettings.
char* formatOpenBracket(char* position, uint32_t room, const tTraceContext& context);
char* formatComponent(char* position, uint32_t room, const tTraceContext& context);
char* formatFirstSeparator(char* position, uint32_t room, const tTraceContext& context);
char* formatFile(char* position, uint32_t room, const tTraceContext& context);
char* formatSecondSeparator(char* position, uint32_t room, const tTraceContext& context);
char* formatLine(char* position, uint32_t room, const tTraceContext& context);
char* formatCloseBracket(char* position, uint32_t room, const tTraceContext& context);

// Writes the decimal digits of `value`, most significant first, and a NUL; returns the
// position of the NUL.
char* writeDecimal(char* position, uint64_t value);

// Discards everything: the library's debug-level sites cost only the call.
void traceDebug(int32_t level, const char* format, ...);
void tracePrint(const char* format, ...);
void traceLine(const tTraceContext& context, const char* format, ...);
void traceReport(int32_t level, const tTraceContext& context, const char* format, ...);

// How many times the library's assertion hook ran in this process; the hook itself
// only counts and returns. For tests and diagnostics.
uint64_t traceAssertHookCalls();

}  // namespace kqvexilbdu::nKQORVO000
