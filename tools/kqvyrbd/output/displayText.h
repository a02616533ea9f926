// Text as the tool shows it to a person. Words of the command line, file names and
// driver texts may hold anything; printed raw, a control character could move the cursor,
// clear the screen or forge a line. And outside a UTF-8 locale the terminal cannot show
// the few symbols of the tool's reports ("°C", "—").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The code point of the valid UTF-8 sequence at `text[at]` and its length in bytes; a
// length of 0 when the bytes there are not one.
struct tUtf8Character {
  uint32_t point = 0;
  size_t length = 0;
};
tUtf8Character decodeUtf8(std::string_view text, size_t at) noexcept;

}  // namespace kqvexilbdu::tool
