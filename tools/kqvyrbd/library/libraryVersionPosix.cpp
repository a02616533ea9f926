#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "kqVyrBDu.h"
#include "source/user/client.h"
#include "tools/kqvyrbd/library/libraryVersion.h"

namespace kqvexilbdu::tool {
namespace {

// What the library's file carries, followed by the version and a NUL.
constexpr std::string_view kMark = KQVYRBDU_VERSION_MARK_PREFIX;

std::string versionIn(const std::string& file) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  struct stat status {};
  std::string version;
  if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
    const auto size = static_cast<size_t>(status.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping != MAP_FAILED) {
      const std::string_view bytes(static_cast<const char*>(mapping), size);
      const size_t at = bytes.find(kMark);
      if (at != std::string_view::npos) {
        const std::string_view rest = bytes.substr(at + kMark.size(), 32);
        version = std::string(rest.substr(0, rest.find('\0')));
      }
      ::munmap(mapping, size);
    }
  }
  ::close(descriptor);
  return version;
}

}  // namespace

tLibraryVersion loadedLibraryVersion() {
  Dl_info where{};
  tLibraryVersion loaded;
  if (::dladdr(reinterpret_cast<void*>(&kqVyrBD_readTemperature), &where) == 0 ||
      where.dli_fname == nullptr) {
    return loaded;
  }
  loaded.file = where.dli_fname;
  loaded.version = versionIn(loaded.file);
  return loaded;
}

}  // namespace kqvexilbdu::tool
