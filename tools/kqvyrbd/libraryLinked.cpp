#include "tools/kqvyrbd/libraryBinding.h"

namespace kqvexilbdu::tool {

void bindLibrary(eLibraryBuild) {}

}  // namespace kqvexilbdu::tool
