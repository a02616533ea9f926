// Text as the tool shows it to a person. Words of the command line, file names and
// driver texts may hold anything; printed raw, a control character could move the cursor,
// clear the screen or forge a line. And outside a UTF-8 locale the terminal cannot show
// the few symbols of the tool's reports ("°C", "—").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text/utf8Text.h"

namespace kqvexilbdu::tool {

enum class eShownCharset {
  kUtf8,   // the locale's character set is UTF-8 (on Windows: always, see hostPlatform.h)
  kAscii,  // anything else: the tool prints ASCII only
};

// Set once at start-up from the locale.
void setShownCharset(eShownCharset charset) noexcept;
eShownCharset shownCharset() noexcept;

// `text` safe to print: control characters (C0, DEL, C1) and bytes that are not UTF-8
// become \xNN; with `keepLines`, line ends stay. With ASCII only, the tool's symbols become
// their ASCII forms ("°C" "C", "—" "-") and other characters \xNN escapes of their bytes.
std::string shownText(std::string_view text, bool keepLines = false);

// The one UTF-8 check (base/text/utf8Text.h), for the writers of the tool's output.
using emu::decodeUtf8;
using emu::tUtf8Character;

}  // namespace kqvexilbdu::tool
