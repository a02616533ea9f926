// What a state directory holds, to show that a program left it untouched: each file's
// size, modification time and leading bytes (the whole of a small file; the header and
// first pages of a memory file).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

namespace kqvexilbdu::emu::test {

struct tFileSnapshot {
  uint64_t size;
  int64_t modifiedSeconds;
  int64_t modifiedNanoseconds;
  std::string leadingBytes;
  bool operator==(const tFileSnapshot&) const = default;
};

// `skippedName`: files of that name are left out.
inline std::map<std::string, tFileSnapshot> snapshotOf(const std::filesystem::path& directory,
                                                       const std::string& skippedName = "") {
  constexpr std::streamsize kLeading = 192 * 1024;
  std::map<std::string, tFileSnapshot> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    struct stat status {};
    if (!entry.is_regular_file() || entry.path().filename() == skippedName ||
        ::stat(entry.path().c_str(), &status) != 0) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string leading(static_cast<size_t>(kLeading), '\0');
    in.read(leading.data(), kLeading);
    leading.resize(static_cast<size_t>(in.gcount()));
    files[entry.path().lexically_relative(directory).string()] = {
        uint64_t(status.st_size), status.st_mtim.tv_sec, status.st_mtim.tv_nsec, leading};
  }
  return files;
}

}  // namespace kqvexilbdu::emu::test
