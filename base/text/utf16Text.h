// UTF-8, the text of the simulation and of the tool, and UTF-16, that of Windows' wide
// functions (file names, the environment, the command line). Windows only.
//
// The C runtime's narrow functions (fopen, getenv, main's argv) spell text in the ANSI code
// page, which has no spelling for most names outside its script: a name converts exactly
// or is refused, never replaced by another one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kqvexilbdu::emu {

// `text` as UTF-16; nothing when it is not well-formed UTF-8.
std::optional<std::wstring> utf16Text(std::string_view text);

// `text` as UTF-8; nothing when it is not well-formed UTF-16 (a lone surrogate, which
// Windows allows in names).
std::optional<std::string> utf8Text(std::wstring_view text);

// The same for showing: a lone surrogate as U+FFFD.
std::string shownUtf8Text(std::wstring_view text);

}  // namespace kqvexilbdu::emu
