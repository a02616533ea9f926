// What both platforms' files share: how messages name them.
#include "tools/kqvyrbd/platform/fileAccess.h"

#include <filesystem>

#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

std::string protectedFolder;  // set once at start-up, before any output is made

}  // namespace

bool namesStandardOutput(std::string_view path) {
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

void protectFromOutputs(std::string folder) { protectedFolder = std::move(folder); }

void checkOutputFolder(const std::string& folder, std::string_view shown) {
  if (protectedFolder.empty()) return;
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::path place = folder.empty() ? fs::path(".") : fs::path(folder);
  bool inside = fs::equivalent(place, protectedFolder, failure);
  for (fs::directory_iterator entry(protectedFolder, failure), end;
       !inside && !failure && entry != end; entry.increment(failure)) {
    inside = entry->is_directory(failure) && fs::equivalent(place, entry->path(), failure);
  }
  if (inside) {
    throw tUsageError("--out " + fileDisplayName(shown, "stdout") +
                      " is in the simulated boards' state directory '" + protectedFolder +
                      "', whose files it would replace: write it elsewhere");
  }
}

// 'path' in single quotes, built without a literal-plus-string temporary (GCC 12 warns about
// those in optimised builds).
std::string fileDisplayName(std::string_view path, const char* standardStream) {
  if (path == "-") return standardStream;
  std::string text = "'";
  text.append(path);
  text += '\'';
  return text;
}

}  // namespace kqvexilbdu::tool
