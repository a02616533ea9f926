// Windows files: GetFileSizeEx for the size of a disk file, a read-only file mapping for
// regular inputs, a temporary file beside the output moved over it with MoveFileExW. Paths
// are passed as the command line gave them (drive letters and backslashes as they are), to
// the wide functions: UTF-8 inside the tool, UTF-16 for Windows, the same name in any script.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/platform/windowsErrors.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

std::string lastErrorText() { return systemMessage(::GetLastError()); }

bool isDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

struct tInputFile::tPlatform {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool owned = false;  // false for stdin
  bool regular = false;
  uint64_t size = 0;
  HANDLE mapping = nullptr;
  const void* view = nullptr;
};

tInputFile::tInputFile(std::string_view path)
    : platform_(std::make_unique<tPlatform>()), displayName_(fileDisplayName(path, "stdin")) {
  if (path == "-") {
    platform_->handle = ::GetStdHandle(STD_INPUT_HANDLE);
  } else {
    const std::wstring name = wideText(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw tUsageError("cannot read " + displayName_ + ": it is a directory");
    }
    platform_->handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (platform_->handle == INVALID_HANDLE_VALUE) {
      throw tUsageError("cannot read " + displayName_ + ": " + lastErrorText());
    }
    platform_->owned = true;
  }
  LARGE_INTEGER size{};
  if (platform_->handle != nullptr && platform_->handle != INVALID_HANDLE_VALUE &&
      isDiskFile(platform_->handle) && ::GetFileSizeEx(platform_->handle, &size) != 0) {
    platform_->regular = true;
    platform_->size = static_cast<uint64_t>(size.QuadPart);
  }
}

tInputFile::~tInputFile() {
  if (platform_->view != nullptr) ::UnmapViewOfFile(platform_->view);
  if (platform_->mapping != nullptr) ::CloseHandle(platform_->mapping);
  if (platform_->owned) ::CloseHandle(platform_->handle);
}

bool tInputFile::sizeKnown() const noexcept { return platform_->regular; }
uint64_t tInputFile::size() const noexcept { return platform_->size; }

std::span<const uint8_t> tInputFile::map() {
  if (platform_->size == 0) return {};
  if (platform_->view == nullptr) {
    // The offset of stdin (a file given with <) is where reading would start.
    if (!platform_->owned) {
      LARGE_INTEGER start{};
      LARGE_INTEGER none{};
      if (::SetFilePointerEx(platform_->handle, none, &start, FILE_CURRENT) == 0 ||
          start.QuadPart != 0) {
        throw tToolError("cannot map " + displayName_ + ": it is not at its start");
      }
    }
    platform_->mapping =
        ::CreateFileMappingW(platform_->handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (platform_->mapping == nullptr) {
      throw tToolError("cannot map " + displayName_ + ": " + lastErrorText());
    }
    platform_->view = ::MapViewOfFile(platform_->mapping, FILE_MAP_READ, 0, 0, 0);
    if (platform_->view == nullptr) {
      throw tToolError("cannot map " + displayName_ + ": " + lastErrorText());
    }
  }
  return {static_cast<const uint8_t*>(platform_->view), platform_->size};
}

size_t tInputFile::read(std::span<uint8_t> buffer) {
  size_t got = 0;
  while (got < buffer.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(buffer.size() - got, 1u << 30));
    DWORD count = 0;
    if (::ReadFile(platform_->handle, buffer.data() + got, wanted, &count, nullptr) == 0) {
      const DWORD error = ::GetLastError();
      // The writing end of a pipe has closed: the end of the input.
      if (error == ERROR_BROKEN_PIPE) break;
      if (interruptRequested()) break;
      throw tUsageError("cannot read " + displayName_ + ": " + systemMessage(error));
    }
    if (count == 0) break;
    got += count;
  }
  return got;
}

struct tOutputFile::tPlatform {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temporary;  // empty for stdout and for a file that is not a disk file
  bool direct = false;     // a device opened by path (NUL, a named pipe)
};

tOutputFile::tOutputFile(std::string_view path)
    : platform_(std::make_unique<tPlatform>()), path_(path) {
  if (path == "-") {
    std::fflush(stdout);  // what the C runtime holds for stdout goes first
    platform_->handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return;
  }
  const std::wstring name = wideText(path_);
  const size_t separator = path_.find_last_of("\\/");
  checkOutputFolder(separator == std::string::npos ? std::string() : path_.substr(0, separator),
                    path_);
  HANDLE existing = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (!isDiskFile(existing)) {
      // A device or a pipe is written as it is, never replaced.
      platform_->handle = existing;
      platform_->direct = true;
      return;
    }
    ::CloseHandle(existing);
  }
  // A new file beside the output, named after this process so that two runs do not meet.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = name + L".kqvyrbd-" + std::to_wstring(::GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(attempt);
    platform_->handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (platform_->handle != INVALID_HANDLE_VALUE) {
      platform_->temporary = candidate;
      return;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  throw tToolError("cannot write '" + path_ + "': " + lastErrorText());
}

tOutputFile::~tOutputFile() {
  if (platform_->direct) ::CloseHandle(platform_->handle);
  if (platform_->temporary.empty()) return;
  ::CloseHandle(platform_->handle);
  ::DeleteFileW(platform_->temporary.c_str());
}

void tOutputFile::write(std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD count = 0;
    if (::WriteFile(platform_->handle, data.data() + done, wanted, &count, nullptr) == 0 ||
        count == 0) {
      throw tToolError("cannot write to " + fileDisplayName(path_, "stdout") + ": " +
                       lastErrorText());
    }
    done += count;
  }
}

void tOutputFile::commit() {
  if (platform_->temporary.empty()) return;
  const bool closed = ::CloseHandle(platform_->handle) != 0;
  platform_->handle = INVALID_HANDLE_VALUE;
  if (!closed || ::MoveFileExW(platform_->temporary.c_str(), wideText(path_).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const std::string reason = lastErrorText();
    ::DeleteFileW(platform_->temporary.c_str());
    platform_->temporary.clear();
    throw tToolError("cannot write '" + path_ + "': " + reason);
  }
  platform_->temporary.clear();
}

bool writeNewFile(const std::string& path, std::span<const uint8_t> data) {
  // CREATE_NEW fails for anything at the path, a link included, which it does not follow.
  const std::wstring name = wideText(path);
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) return false;
  if (file == INVALID_HANDLE_VALUE)
    throw tToolError("cannot make '" + path + "': " + lastErrorText());
  size_t done = 0;
  bool written = true;
  while (done < data.size() && written) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD count = 0;
    written = ::WriteFile(file, data.data() + done, part, &count, nullptr) != FALSE && count > 0;
    done += count;
  }
  written = written && ::FlushFileBuffers(file) != FALSE;
  const std::string reason = written ? std::string() : lastErrorText();
  ::CloseHandle(file);
  if (written) return true;
  ::DeleteFileW(name.c_str());
  throw tToolError("cannot write '" + path + "': " + reason);
}

// A console handle answers GetConsoleMode; a file or a pipe does not.
bool isTerminal(std::FILE* stream) {
  const HANDLE handle = ::GetStdHandle(stream == stdin    ? STD_INPUT_HANDLE
                                       : stream == stdout ? STD_OUTPUT_HANDLE
                                                          : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace kqvexilbdu::tool
