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

}  // namespace kqvexilbdu::emu
