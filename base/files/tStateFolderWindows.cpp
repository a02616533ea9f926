// The Windows side of tStateFolder. Win32 has no calls relative to a folder handle, so
// each name is joined to the folder's path, given to the wide functions, and opened
// with FILE_FLAG_OPEN_REPARSE_POINT: a link (any reparse point) is then the link itself,
// which is refused. The folder's own handle is held meanwhile.
#include <string>

#include "base/files/tStateFolder.h"
#include "base/text/shownText.h"
#include "base/text/systemMessage.h"

namespace kqvexilbdu::emu {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isReparsePoint(HANDLE file, bool& folder) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return true;
  folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

HANDLE openFolderHandle(const std::string& path, DWORD flags) {
  return CreateFileW(wideText(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

std::wstring wideText(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

bool tStateFile::close() noexcept {
  if (native_ == INVALID_HANDLE_VALUE) return true;
  const bool closed = CloseHandle(native_) != 0;
  native_ = INVALID_HANDLE_VALUE;
  return closed;
}

bool tStateFile::flushToDisk() noexcept {
  return native_ != INVALID_HANDLE_VALUE && FlushFileBuffers(native_) != 0;
}

uint32_t lastSystemError() { return GetLastError(); }

std::string storageFailure(const std::string& folder, const std::string& path, const char* what,
                           uint32_t code) {
  std::string cause;
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      cause = "no space left on the device holding " + shownPath(folder);
      break;
    case ERROR_WRITE_PROTECT:
      cause = shownPath(folder) + " is on a read-only medium";
      break;
    case ERROR_ACCESS_DENIED:
      cause = "access denied (read-only, protected or in use)";
      break;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      cause = "a link, which a state directory never follows";
      break;
    default:
      cause = systemMessage(code);
  }
  return std::string("cannot ") + what + " " + shownPath(path) + ": " + cause;
}

bool tStateFolder::open(const std::string& path, bool create, tStateFolder& folder,
                        std::string& error) {
  folder = tStateFolder();
  folder.path_ = path;
  folder.native_ = openFolderHandle(path, 0);
  const DWORD code = GetLastError();
  if (folder.native_ == INVALID_HANDLE_VALUE && create &&
      (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
    // Each missing folder on the way is made, as `mkdir -p` makes them.
    std::wstring wide = wideText(path);
    for (size_t at = 0; at <= wide.size(); ++at) {
      if (at == wide.size() ||
          ((wide[at] == L'\\' || wide[at] == L'/') && at > 0 && wide[at - 1] != L':')) {
        CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
      }
    }
    folder.native_ = openFolderHandle(path, 0);
  }
  if (folder.native_ == INVALID_HANDLE_VALUE) {
    error = folder.failure("open the state directory", "", GetLastError());
    return false;
  }
  // A file opens too (backup semantics open files as well as folders): it is no folder to
  // keep boards in, and is named as such rather than through a file inside it.
  bool isFolder = false;
  isReparsePoint(folder.native_, isFolder);
  if (!isFolder) {
    CloseHandle(folder.native_);
    folder.native_ = INVALID_HANDLE_VALUE;
    error = folder.failure("open the state directory", "", ERROR_DIRECTORY);
    return false;
  }
  return true;
}

eEntry tStateFolder::entryOf(const std::string& name) const {
  const DWORD attributes = GetFileAttributesW(wideText(pathOf(name)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? eEntry::kMissing
                                                                        : eEntry::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return eEntry::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return eEntry::kFolder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? eEntry::kOther : eEntry::kFile;
}

bool tStateFolder::openFolder(const std::string& name, tStateFolder& folder,
                              std::string& error) const {
  folder = tStateFolder();
  folder.path_ = pathOf(name);
  HANDLE handle = openFolderHandle(folder.path_, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    error = failure("open the folder", name, GetLastError());
    return false;
  }
  bool isFolder = false;
  if (isReparsePoint(handle, isFolder) || !isFolder) {
    CloseHandle(handle);
    error = isFolder ? failure("open the folder", name, ERROR_CANT_ACCESS_FILE)
                     : shownPath(folder.path_) + ": not a folder";
    return false;
  }
  folder.native_ = handle;
  return true;
}

bool tStateFolder::makeFolder(const std::string& name, std::string& error) const {
  if (CreateDirectoryW(wideText(pathOf(name)).c_str(), nullptr)) return true;
  error = failure("make the folder", name, GetLastError());
  return false;
}

tStateFile tStateFolder::openFile(const std::string& name, eAccess access,
                                  std::string& error) const {
  const DWORD rights = access == eAccess::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  tStateFile file(CreateFileW(wideText(pathOf(name)).c_str(), rights, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.isOpen()) {
    error = failure(access == eAccess::kRead ? "read" : "open", name, GetLastError());
    return file;
  }
  bool isFolder = false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (isReparsePoint(file.native(), isFolder) || isFolder) {
    error = isFolder ? shownPath(pathOf(name)) + ": not a file"
                     : failure("open", name, ERROR_CANT_ACCESS_FILE);
    file.close();
  } else if (!GetFileInformationByHandle(file.native(), &information)) {
    error = failure("read", name, GetLastError());
    file.close();
  } else if (information.nNumberOfLinks > 1) {
    error = shownPath(pathOf(name)) + ": " + hardLinkRefusal(information.nNumberOfLinks);
    file.close();
  }
  return file;
}

tStateFile tStateFolder::createFile(const std::string& name, std::string& error) const {
  if (!remove(name, error)) return {};
  tStateFile file(CreateFileW(wideText(pathOf(name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                              kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.isOpen()) error = failure("create", name, GetLastError());
  return file;
}

bool tStateFolder::rename(const std::string& from, const std::string& to,
                          std::string& error) const {
  const std::wstring target = wideText(pathOf(to));
  // A folder moves only onto a missing name: an empty folder there goes first.
  if (entryOf(to) == eEntry::kFolder) RemoveDirectoryW(target.c_str());
  const DWORD flags = entryOf(from) == eEntry::kFolder ? 0 : MOVEFILE_REPLACE_EXISTING;
  if (MoveFileExW(wideText(pathOf(from)).c_str(), target.c_str(), flags)) return true;
  error = failure("rename into place", to, GetLastError());
  return false;
}

bool tStateFolder::remove(const std::string& name, std::string& error) const {
  const std::wstring path = wideText(pathOf(name));
  // A link to a folder is removed as a folder; either way the link goes, not its target.
  const bool removed = entryOf(name) == eEntry::kLink && RemoveDirectoryW(path.c_str());
  if (removed || DeleteFileW(path.c_str())) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
  error = failure("remove", name, code);
  return false;
}

bool tStateFolder::removeFolder(const std::string& name, std::string& error) const {
  if (RemoveDirectoryW(wideText(pathOf(name)).c_str())) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
  error = failure("remove the folder", name, code);
  return false;
}

bool writeWhole(tNativeFile file, uint64_t offset, const void* bytes, size_t size, uint32_t& code) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    if (!WriteFile(file, at, piece, &written, &place) || written == 0) {
      code = written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
      return false;
    }
    at += written;
    offset += written;
    size -= written;
  }
  return true;
}

int64_t readAt(tNativeFile file, uint64_t offset, void* bytes, size_t size, uint32_t& code) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(file, bytes, static_cast<DWORD>(size), &got, &place) &&
      GetLastError() != ERROR_HANDLE_EOF) {
    code = GetLastError();
    return -1;
  }
  return got;
}

// A sparse file takes storage only where it is written, and a store into a mapped page
// that gets none fails with an exception: the range is written with zero bytes first.
bool reserveSpace(tNativeFile file, uint64_t offset, uint64_t length, uint32_t& code) {
  static const std::string zeros(64 * 1024, '\0');
  while (length > 0) {
    const size_t piece = length < zeros.size() ? static_cast<size_t>(length) : zeros.size();
    if (!writeWhole(file, offset, zeros.data(), piece, code)) return false;
    offset += piece;
    length -= piece;
  }
  return true;
}

}  // namespace kqvexilbdu::emu
