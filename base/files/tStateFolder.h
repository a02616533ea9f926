// A folder of a state directory, opened once and held: every file in it is reached
// relative to this handle, so that a folder renamed or a link planted on the way cannot
// send a write anywhere else.
//
// Files and folders are made exclusively and never through a link (O_CREAT | O_EXCL |
// O_NOFOLLOW, mkdirat; CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT on Windows), with no
// write permission for group or world whatever the umask. A file is replaced by renaming
// a new one over it. An entry that is a link is never opened.
//
// Names given to a folder are single names of the folder's own entries; paths are UTF-8
// (the wide functions on Windows). Messages name the entry by its path, shown safely
// (shownText.h), and the cause: "no space left on the device holding DIR", "DIR is on a
// read-only file system", "... is protected from changes", or the system's text.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32)
#include "win32/win32.h"
#endif

namespace kqvexilbdu::emu {

#if defined(_WIN32)
using tNativeFile = HANDLE;
inline const tNativeFile kNoNativeFile = INVALID_HANDLE_VALUE;
#else
using tNativeFile = int;
inline constexpr tNativeFile kNoNativeFile = -1;
#endif

// "cannot WHAT PATH: CAUSE", the cause told from the system's error `code` and naming
// `folder` where it concerns the device or the folder.
std::string storageFailure(const std::string& folder, const std::string& path, const char* what,
                           uint32_t code);

// Why a state file with `links` names (more than one) is not used, with what to do.
std::string hardLinkRefusal(uint64_t links);

// An open file, closed with its owner.
class tStateFile {
 public:
  tStateFile() = default;
  explicit tStateFile(tNativeFile native) : native_(native) {}
  ~tStateFile() { close(); }
  tStateFile(tStateFile&& other) noexcept;
  tStateFile& operator=(tStateFile&& other) noexcept;
  tStateFile(const tStateFile&) = delete;
  tStateFile& operator=(const tStateFile&) = delete;

  bool isOpen() const noexcept { return native_ != kNoNativeFile; }
  tNativeFile native() const noexcept { return native_; }
  // Closes and reports whether the close kept every write (false: the system's error).
  bool close() noexcept;
  // Asks the system to put what was written on the disk (fsync, FlushFileBuffers), for
  // files that must outlive a power cut, not only the program.
  bool flushToDisk() noexcept;

 private:
  tNativeFile native_ = kNoNativeFile;
};

// What stands at a name: nothing, a file, a folder, a link (or another reparse point), or
// something else (a device, a pipe).
enum class eEntry { kMissing, kFile, kFolder, kLink, kOther };

enum class eAccess { kRead, kReadWrite };

class tStateFolder {
 public:
  tStateFolder() = default;
  ~tStateFolder();
  tStateFolder(tStateFolder&& other) noexcept;
  tStateFolder& operator=(tStateFolder&& other) noexcept;
  tStateFolder(const tStateFolder&) = delete;
  tStateFolder& operator=(const tStateFolder&) = delete;

  // Opens the folder at `path` (a link the user named is followed: the path is theirs),
  // made first with its parents when `create` and missing.
  static bool open(const std::string& path, bool create, tStateFolder& folder, std::string& error);

  bool isOpen() const noexcept { return native_ != kNoNativeFile; }
  const std::string& path() const noexcept { return path_; }
  std::string pathOf(const std::string& name) const;
  tNativeFile native() const noexcept { return native_; }

  eEntry entryOf(const std::string& name) const;
  // The folder `name` inside this one; a link there is refused.
  bool openFolder(const std::string& name, tStateFolder& folder, std::string& error) const;
  bool makeFolder(const std::string& name, std::string& error) const;
  // An existing file, not through a link.
  tStateFile openFile(const std::string& name, eAccess access, std::string& error) const;
  // A new file: a stale file or link of that name is removed first, then the name is made
  // exclusively.
  tStateFile createFile(const std::string& name, std::string& error) const;
  // Renames `from` over `to` (a folder only onto a missing or empty one).
  bool rename(const std::string& from, const std::string& to, std::string& error) const;
  // Removes the file or link `name` (not what a link points to); missing counts as removed.
  bool remove(const std::string& name, std::string& error) const;
  bool removeFolder(const std::string& name, std::string& error) const;

  // The message of a failure to `what` `name` (the folder itself when empty), from the
  // system's error code.
  std::string failure(const char* what, const std::string& name, uint32_t code) const {
    return storageFailure(path_, pathOf(name), what, code);
  }

 private:
  tNativeFile native_ = kNoNativeFile;
  std::string path_;
};

// Writes the whole of `bytes` at `offset`; false with the system's error code.
bool writeWhole(tNativeFile file, uint64_t offset, const void* bytes, size_t size, uint32_t& code);
// Reads up to `size` bytes at `offset` (fewer at the end); -1 with the system's error code.
int64_t readAt(tNativeFile file, uint64_t offset, void* bytes, size_t size, uint32_t& code);
// Space for [offset, offset + length) of the file, taken now, so that storing into it
// later (through a mapping) cannot fail for want of space; false with the system's error
// code. Only for ranges about to be filled: their bytes may read zero afterwards.
bool reserveSpace(tNativeFile file, uint64_t offset, uint64_t length, uint32_t& code);
uint32_t lastSystemError();

#if defined(_WIN32)
// `text` (UTF-8) for the wide functions; bytes that are not UTF-8 become U+FFFD.
std::wstring wideText(const std::string& text);
#endif

}  // namespace kqvexilbdu::emu
