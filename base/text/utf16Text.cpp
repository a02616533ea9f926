#include "base/text/utf16Text.h"

#include <windows.h>

namespace kqvexilbdu::emu {
namespace {

std::optional<std::string> convertToUtf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int units = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string converted(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), units, converted.data(), length, nullptr,
                      nullptr);
  return converted;
}

}  // namespace

std::optional<std::wstring> utf16Text(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int bytes = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring converted(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, converted.data(), length);
  return converted;
}

std::optional<std::string> utf8Text(std::wstring_view text) {
  return convertToUtf8(text, WC_ERR_INVALID_CHARS);
}

std::string shownUtf8Text(std::wstring_view text) { return convertToUtf8(text, 0).value_or(""); }

}  // namespace kqvexilbdu::emu
