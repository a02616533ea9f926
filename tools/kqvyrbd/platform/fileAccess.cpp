// What both platforms' files share: how messages name them.
#include "tools/kqvyrbd/platform/fileAccess.h"

namespace kqvexilbdu::tool {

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
