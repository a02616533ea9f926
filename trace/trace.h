// Diagnostic lines for the Windows debugger output.
//
// A line is a 51-character bracketed prefix (component, source file, line, each in a
// fixed-width field), the message, and an ending; at most 511 characters, cut in the
// message so that the ending always fits. Every buffer lives on the stack; the settings
// are constant data that nothing changes.
#pragma once

#include <cstdint>

// Lets the compiler check the arguments of every trace call against its format. Only
// where the platform is emulated: on Windows the runtime's formatter takes DWORD (an
// unsigned long) for %d and %x, which the check would reject for no reason.
#if defined(__GNUC__) && !defined(_WIN32)
#define KQVYRBD_TRACE_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define KQVYRBD_TRACE_FORMAT(formatIndex, firstArgument)
#endif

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
// included), ends its part with a NUL and returns the position of that NUL. A part that
// does not fit is cut: its last written character becomes the NUL; with no room at all
// the NUL goes one byte before `position`, which the previous part's NUL occupies.
using tTracePrefixFormatter = char* (*)(char* position, uint32_t room,
                                        const tTraceContext& context);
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

// The seven prefix formatters, in their order in kTraceSettings: "[", the component
// name right-aligned in 10 characters, "|", the context's file right-aligned in 32, "|",
// the line as 4 digits with leading zeros (the last four of a longer number, of the
// magnitude of a negative one), "] ". A longer name keeps its last characters.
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

// Discards everything, formatting nothing: the library's debug-level sites cost only
// the call.
void traceDebug(int32_t level, const char* format, ...) KQVYRBD_TRACE_FORMAT(2, 3);
// Formats one text of at most 511 characters and hands it to traceOutput.
void tracePrint(const char* format, ...) KQVYRBD_TRACE_FORMAT(1, 2);
// Writes one line: the prefix of `context`, the message and the context's ending.
void traceLine(const tTraceContext& context, const char* format, ...) KQVYRBD_TRACE_FORMAT(2, 3);
// As traceLine when `level` is not below the settings' traceReportThreshold.
void traceReport(int32_t level, const tTraceContext& context, const char* format, ...)
    KQVYRBD_TRACE_FORMAT(3, 4);

// How many times the library's assertion hook ran in this process; the hook itself
// only counts and returns. For tests and diagnostics.
uint64_t traceAssertHookCalls();

}  // namespace kqvexilbdu::nKQORVO000
