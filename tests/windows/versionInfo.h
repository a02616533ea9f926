// Reads the version resource of a module file, as Explorer's properties page shows it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace kqvexilbdu::test {

struct tVersionInfo {
  std::array<unsigned, 4> fileVersion;  // from the fixed part: major, minor, patch, build
  std::array<unsigned, 4> productVersion;
  std::string fileDescription;  // the strings of the first listed translation
  std::string fileVersionText;
  std::string productName;
  std::string productVersionText;
};

// The version resource of `module`'s file, or nothing when it has none.
std::optional<tVersionInfo> readVersionInfo(HMODULE module);

}  // namespace kqvexilbdu::test
