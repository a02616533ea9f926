// Text from outside the program (environment values, file names, lines of a damaged
// file) as a message may show it: on one line, with nothing a terminal would act on.
//
// Control characters, backslashes, the bytes of DEL and every byte that is not part of
// well-formed UTF-8 are written as escapes (\n, \t, \\, \xHH); a text longer than
// `limit` bytes is cut there (at a character's start) and ends with "... (N bytes)".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kqvexilbdu::emu {

inline constexpr size_t kShownTextLimit = 200;

std::string shownText(std::string_view text, size_t limit = kShownTextLimit);

// A path as shownText shows text, except that on Windows, where a backslash separates the
// path's folders, its backslashes stay as typed ("C:\boards", not "C:\\boards").
std::string shownPath(std::string_view path, size_t limit = kShownTextLimit);

// A message whose outside text was shown already (with shownText or shownPath), made
// safe once more as a whole: its backslashes stay, so that what was escaped is not
// escaped twice, and anything else a terminal would act on is escaped.
std::string shownMessage(std::string_view message, size_t limit = kShownTextLimit);

}  // namespace kqvexilbdu::emu
