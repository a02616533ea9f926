#include "tools/kqvyrbd/dataFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

class tFile {
 public:
  tFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  ~tFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  tFile(const tFile&) = delete;
  tFile& operator=(const tFile&) = delete;
  std::FILE* get() const noexcept { return file_; }
  // Closes the file; false when the last of the data could not be written.
  bool close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0;
  }

 private:
  std::FILE* file_;
};

std::string displayName(std::string_view path) {
  return path == "-" ? std::string("stdin") : "'" + std::string(path) + "'";
}

std::vector<uint8_t> readAll(std::FILE* file, std::string_view path, uint64_t maxLength) {
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got > 0) {
      if (data.size() + got > maxLength) {
        throw tUsageError(displayName(path) + " is longer than " + std::to_string(maxLength) +
                          " bytes");
      }
      data.insert(data.end(), chunk, chunk + got);
    }
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file) != 0) {
    throw tUsageError("cannot read " + displayName(path) + ": " + std::strerror(errno));
  }
  return data;
}

}  // namespace

std::vector<uint8_t> readInputFile(std::string_view path, uint64_t maxLength) {
  if (path == "-") return readAll(stdin, path, maxLength);
  const std::string name(path);
  tFile file(name, "rb");
  if (file.get() == nullptr) {
    throw tUsageError("cannot read '" + name + "': " + std::strerror(errno));
  }
  return readAll(file.get(), path, maxLength);
}

void writeOutputFile(std::string_view path, std::span<const uint8_t> data) {
  if (path == "-") {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
        std::fflush(stdout) != 0) {
      throw tToolError(std::string("cannot write to stdout: ") + std::strerror(errno));
    }
    return;
  }
  const std::string name(path);
  tFile file(name, "wb");
  if (file.get() == nullptr) {
    throw tToolError("cannot write '" + name + "': " + std::strerror(errno));
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
  const int error = errno;
  if (!file.close() || !written) {
    throw tToolError("cannot write '" + name + "': " + std::strerror(written ? errno : error));
  }
}

}  // namespace kqvexilbdu::tool
