#include "tests/windows/versionInfo.h"

#include <cstdio>
#include <vector>

namespace kqvexilbdu::test {
namespace {

std::array<unsigned, 4> splitVersion(DWORD high, DWORD low) {
  return {HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
}

std::string stringValue(const std::vector<char>& block, const char* translation, const char* name) {
  char query[96];
  std::snprintf(query, sizeof(query), "\\StringFileInfo\\%s\\%s", translation, name);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), query, &value, &length) || length == 0) return {};
  return std::string(static_cast<const char*>(value));
}

}  // namespace

std::optional<tVersionInfo> readVersionInfo(HMODULE module) {
  char path[MAX_PATH];
  const DWORD pathLength = GetModuleFileNameA(module, path, sizeof(path));
  if (pathLength == 0 || pathLength >= sizeof(path)) return std::nullopt;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return std::nullopt;

  void* fixedValue = nullptr;
  UINT fixedLength = 0;
  if (!VerQueryValueA(block.data(), "\\", &fixedValue, &fixedLength) ||
      fixedLength < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedValue);

  struct tTranslation {
    WORD language;
    WORD codePage;
  };
  void* translations = nullptr;
  UINT translationsLength = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translations,
                      &translationsLength) ||
      translationsLength < sizeof(tTranslation)) {
    return std::nullopt;
  }
  const auto* first = static_cast<const tTranslation*>(translations);
  char translation[16];
  std::snprintf(translation, sizeof(translation), "%04x%04x", first->language, first->codePage);

  return tVersionInfo{splitVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                      splitVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                      stringValue(block, translation, "FileDescription"),
                      stringValue(block, translation, "FileVersion"),
                      stringValue(block, translation, "ProductName"),
                      stringValue(block, translation, "ProductVersion")};
}

}  // namespace kqvexilbdu::test
