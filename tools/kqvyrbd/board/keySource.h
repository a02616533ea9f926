// The key that write and modify commands give the library. It never comes from the command
// line, where process lists would show it: it is read from a file, taken from an
// environment variable, or typed at a prompt without echo. The tool never prints it.
#pragma once

#include <array>
#include <cstddef>

#include "tools/kqvyrbd/cli/arguments.h"

namespace kqvexilbdu::tool {

class tKey {
 public:
  static constexpr size_t kMaxLength = 1023;

  tKey() = default;
  ~tKey();  // wipes the key's bytes
  tKey(const tKey&) = delete;
  tKey& operator=(const tKey&) = delete;

  const char* text() const noexcept { return bytes_.data(); }
  // Replaces the key; false (and an empty key) when `length` exceeds kMaxLength.
  bool assign(const char* text, size_t length) noexcept;

 private:
  std::array<char, kMaxLength + 1> bytes_{};
};

// Fills `key` from the one key source that `arguments` names (--key-file, --key-env or
// --key-prompt). A key file holds the key on its first line; the line end is not part of
// it. Throws tUsageError when the source cannot give a key.
void readKey(const tArguments& arguments, tKey& key);

}  // namespace kqvexilbdu::tool
