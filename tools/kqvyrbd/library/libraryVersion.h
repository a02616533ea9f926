// The version of the kqVyrBDu library that the tool has loaded, read from the library's
// file (not from anything the tool was built with). Each platform has a file of its own:
// libraryVersionPosix.cpp finds the library with dladdr and reads the version mark in it;
// on Windows it is the DLL's file version from its version resource.
#pragma once

#include <string>

namespace kqvexilbdu::tool {

struct tLibraryVersion {
  std::string version;  // "1.0.0"; empty when the file does not say
  std::string file;     // the library's file, as the system loaded it
};

tLibraryVersion loadedLibraryVersion();

}  // namespace kqvexilbdu::tool
