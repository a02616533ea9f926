#include "base/text/environmentText.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/text/utf16Text.h"
#else
#include <cstdlib>
#endif

namespace kqvexilbdu::emu {

#if defined(_WIN32)

tEnvironmentText environmentText(const char* name) {
  tEnvironmentText found;
  const std::wstring wideName = utf16Text(name).value_or(L"");
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return found;
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
    value.assign(length, L'\0');  // the size asked for counts the final NUL
  }
  found.set = true;
  if (auto converted = utf8Text(value)) {
    found.text = std::move(*converted);
  } else {
    found.wellFormed = false;
    found.text = shownUtf8Text(value);
  }
  SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
  return found;
}

#else

tEnvironmentText environmentText(const char* name) {
  tEnvironmentText found;
  if (const char* value = std::getenv(name)) {
    found.set = true;
    found.text = value;
  }
  return found;
}

#endif

}  // namespace kqvexilbdu::emu
