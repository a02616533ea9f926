#include "base/text/shownText.h"

#include <cstdint>

#include "base/text/utf8Text.h"

namespace kqvexilbdu::emu {
namespace {

// The escapes a reader knows by name, else \xhh.
void appendEscape(std::string& shown, uint8_t byte) {
  switch (byte) {
    case '\n':
      shown += "\\n";
      return;
    case '\r':
      shown += "\\r";
      return;
    case '\t':
      shown += "\\t";
      return;
    case '\\':
      shown += "\\\\";
      return;
    default:
      appendByteEscape(shown, byte);
  }
}

std::string escaped(std::string_view text, size_t limit, bool keepBackslashes) {
  std::string shown;
  size_t at = 0;
  while (at < text.size() && at < limit) {
    const tUtf8Character character = decodeUtf8(text, at);
    // A byte that is no UTF-8 is escaped alone; a control character, and the backslash of
    // the escapes themselves, byte by byte.
    const size_t length = character.length == 0 ? 1 : character.length;
    if (character.length == 0 || isControlCharacter(character.point) ||
        (character.point == '\\' && !keepBackslashes)) {
      for (size_t index = 0; index < length; ++index) {
        appendEscape(shown, static_cast<uint8_t>(text[at + index]));
      }
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  if (at < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

}  // namespace

std::string shownText(std::string_view text, size_t limit) { return escaped(text, limit, false); }

std::string shownPath(std::string_view path, size_t limit) {
#if defined(_WIN32)
  return escaped(path, limit, true);
#else
  return escaped(path, limit, false);
#endif
}

std::string shownMessage(std::string_view message, size_t limit) {
  return escaped(message, limit, true);
}

}  // namespace kqvexilbdu::emu
