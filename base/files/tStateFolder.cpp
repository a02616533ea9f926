#include "base/files/tStateFolder.h"

#include <string>
#include <utility>

#include "base/text/shownText.h"

namespace kqvexilbdu::emu {

tStateFile::tStateFile(tStateFile&& other) noexcept
    : native_(std::exchange(other.native_, kNoNativeFile)) {}

tStateFile& tStateFile::operator=(tStateFile&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kNoNativeFile);
  }
  return *this;
}

tStateFolder::tStateFolder(tStateFolder&& other) noexcept
    : native_(std::exchange(other.native_, kNoNativeFile)), path_(std::move(other.path_)) {}

tStateFolder& tStateFolder::operator=(tStateFolder&& other) noexcept {
  if (this != &other) {
    tStateFile(std::exchange(native_, kNoNativeFile)).close();  // the handle held so far
    native_ = std::exchange(other.native_, kNoNativeFile);
    path_ = std::move(other.path_);
  }
  return *this;
}

tStateFolder::~tStateFolder() { tStateFile(native_).close(); }

std::string hardLinkRefusal(uint64_t links) {
  return "a file with " + std::to_string(links) +
         " hard links, which a board's writes would change under its other names; give it a "
         "name of its own (copy it and rename the copy over it)";
}

std::string tStateFolder::pathOf(const std::string& name) const {
  if (name.empty()) return path_;
#if defined(_WIN32)
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  const bool ends = !path_.empty() && (path_.back() == '/' || path_.back() == separator);
  return ends ? path_ + name : path_ + separator + name;
}

}  // namespace kqvexilbdu::emu
