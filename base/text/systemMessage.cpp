#include "base/text/systemMessage.h"

#include <windows.h>

#include <string_view>

#include "base/text/utf16Text.h"

namespace kqvexilbdu::emu {

std::string systemMessage(unsigned long error) {
  wchar_t text[512] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, 512, nullptr);
  std::string message = shownUtf8Text(std::wstring_view(text, length));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace kqvexilbdu::emu
