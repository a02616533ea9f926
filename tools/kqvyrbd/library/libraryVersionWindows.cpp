// The version of kqVyrBDu.dll: the file version of its version resource. The DLL is the one
// the calls go to; before any call has bound one (--version), the shipped DLL beside the
// tool.
#include <windows.h>

#include <string>
#include <vector>

#include "base/text/utf16Text.h"
#include "tools/kqvyrbd/library/libraryBinding.h"
#include "tools/kqvyrbd/library/libraryVersion.h"

namespace kqvexilbdu::tool {

tLibraryVersion loadedLibraryVersion() {
  tLibraryVersion library;
  const std::wstring path = boundLibraryPath();
  library.file = emu::shownUtf8Text(path);
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return library;
  std::vector<unsigned char> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) == 0 ||
      ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) == 0 ||
      info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return library;
  }
  library.version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                    std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                    std::to_string(HIWORD(info->dwFileVersionLS));
  return library;
}

}  // namespace kqvexilbdu::tool
