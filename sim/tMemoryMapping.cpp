#include "sim/tMemoryMapping.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#if defined(_WIN32)
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kqvexilbdu::emu {

tMemoryMapping::~tMemoryMapping() { close(); }

tMemoryMapping::tMemoryMapping(tMemoryMapping&& other) noexcept { *this = std::move(other); }

tMemoryMapping& tMemoryMapping::operator=(tMemoryMapping&& other) noexcept {
  if (this != &other) {
    close();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    other.path_.clear();
    other.temporary_.clear();
#if defined(_WIN32)
    file_ = std::exchange(other.file_, INVALID_HANDLE_VALUE);
    section_ = std::exchange(other.section_, nullptr);
#else
    file_ = std::exchange(other.file_, -1);
#endif
  }
  return *this;
}

bool tMemoryMapping::finishCreation(std::string& error) {
  if (temporary_.empty()) return true;
  std::error_code failure;
  std::filesystem::rename(temporary_, path_, failure);
  if (failure) {
    error = "cannot rename " + temporary_ + " to " + path_ + ": " + failure.message();
    return false;
  }
  temporary_.clear();
  return true;
}

#if defined(_WIN32)

namespace {

std::string lastErrorText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + " (error " + std::to_string(GetLastError()) + ")";
}

// Maps the whole of `file` (of `size` bytes) readable and writable.
bool mapFile(HANDLE file, uint64_t size, HANDLE& section, uint8_t*& base) {
  section = CreateFileMappingW(file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                               static_cast<DWORD>(size), nullptr);
  if (section == nullptr) return false;
  base = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (base != nullptr) return true;
  CloseHandle(section);
  section = nullptr;
  return false;
}

HANDLE openShared(const std::string& path, DWORD disposition) {
  return CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void tMemoryMapping::close() noexcept {
  if (base_ != nullptr) {
    if (section_ != nullptr) {
      UnmapViewOfFile(base_);
    } else {
      VirtualFree(base_, 0, MEM_RELEASE);
    }
  }
  if (section_ != nullptr) CloseHandle(section_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (!temporary_.empty()) DeleteFileW(std::filesystem::path(temporary_).wstring().c_str());
  base_ = nullptr;
  section_ = nullptr;
  file_ = INVALID_HANDLE_VALUE;
  size_ = 0;
  path_.clear();
  temporary_.clear();
}

bool tMemoryMapping::anonymous(uint64_t size, tMemoryMapping& mapping, std::string& error) {
  mapping.close();
  void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
  if (base == nullptr) {
    error = "cannot reserve " + std::to_string(size) + " bytes of memory";
    return false;
  }
  mapping.base_ = static_cast<uint8_t*>(base);
  mapping.size_ = size;
  return true;
}

bool tMemoryMapping::openFile(const std::string& path, tMemoryMapping& mapping,
                              std::string& error) {
  mapping.close();
  HANDLE file = openShared(path, OPEN_EXISTING);
  LARGE_INTEGER size{};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
    error = lastErrorText("cannot open", path);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return false;
  }
  mapping.file_ = file;
  mapping.size_ = static_cast<uint64_t>(size.QuadPart);
  mapping.path_ = path;
  if (!mapFile(file, mapping.size_, mapping.section_, mapping.base_)) {
    error = lastErrorText("cannot map", path);
    mapping.close();
    return false;
  }
  return true;
}

bool tMemoryMapping::createFile(const std::string& path, uint64_t size, tMemoryMapping& mapping,
                                std::string& error) {
  mapping.close();
  const std::string temporary = path + ".new";
  HANDLE file = openShared(temporary, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    error = lastErrorText("cannot create", temporary);
    return false;
  }
  mapping.file_ = file;
  mapping.path_ = path;
  mapping.temporary_ = temporary;
  mapping.size_ = size;
  // Sparse where the file system allows it, so that the zero bytes take no disk.
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
      !mapFile(file, size, mapping.section_, mapping.base_)) {
    error = lastErrorText("cannot make", temporary);
    mapping.close();
    return false;
  }
  return true;
}

bool tMemoryMapping::prepare(uint64_t offset, uint64_t length) noexcept {
  if (section_ != nullptr) return true;
  return VirtualAlloc(base_ + offset, length, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void tMemoryMapping::discard(uint64_t offset, uint64_t length) noexcept {
  if (section_ == nullptr) VirtualFree(base_ + offset, length, MEM_DECOMMIT);
}

#else

namespace {

std::string errnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

uint8_t* mapShared(int file, uint64_t size) {
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  return base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
}

}  // namespace

void tMemoryMapping::close() noexcept {
  if (base_ != nullptr) ::munmap(base_, size_);
  if (file_ >= 0) ::close(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  base_ = nullptr;
  file_ = -1;
  size_ = 0;
  path_.clear();
  temporary_.clear();
}

bool tMemoryMapping::anonymous(uint64_t size, tMemoryMapping& mapping, std::string& error) {
  mapping.close();
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) {
    error = "cannot reserve " + std::to_string(size) + " bytes of memory: " + std::strerror(errno);
    return false;
  }
  // Large pages where the system offers them: a board's memory is written in bulk, and a
  // fault for every 4 KiB page would cost more than the copy itself.
  ::madvise(base, size, MADV_HUGEPAGE);
  mapping.base_ = static_cast<uint8_t*>(base);
  mapping.size_ = size;
  return true;
}

bool tMemoryMapping::openFile(const std::string& path, tMemoryMapping& mapping,
                              std::string& error) {
  mapping.close();
  const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat status {};
  if (file < 0 || ::fstat(file, &status) != 0) {
    error = errnoText("cannot open", path);
    if (file >= 0) ::close(file);
    return false;
  }
  mapping.file_ = file;
  mapping.path_ = path;
  if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
    error = path + ": not a memory file";
    mapping.close();
    return false;
  }
  mapping.size_ = static_cast<uint64_t>(status.st_size);
  mapping.base_ = mapShared(file, mapping.size_);
  if (mapping.base_ == nullptr) {
    error = errnoText("cannot map", path);
    mapping.close();
    return false;
  }
  return true;
}

bool tMemoryMapping::createFile(const std::string& path, uint64_t size, tMemoryMapping& mapping,
                                std::string& error) {
  mapping.close();
  const std::string temporary = path + ".new";
  const int file = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    error = errnoText("cannot create", temporary);
    return false;
  }
  mapping.file_ = file;
  mapping.path_ = path;
  mapping.temporary_ = temporary;
  mapping.size_ = size;
  // ftruncate makes a sparse file: the zero bytes take no disk until they are written.
  if (::ftruncate(file, static_cast<off_t>(size)) != 0 ||
      (mapping.base_ = mapShared(file, size)) == nullptr) {
    error = errnoText("cannot make", temporary);
    mapping.close();
    return false;
  }
  return true;
}

bool tMemoryMapping::prepare(uint64_t, uint64_t) noexcept { return true; }

// Anonymous pages go back to the system; a file's blocks are punched out of it.
void tMemoryMapping::discard(uint64_t offset, uint64_t length) noexcept {
  if (file_ < 0) {
    ::madvise(base_ + offset, length, MADV_DONTNEED);
  } else {
    ::fallocate(file_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                static_cast<off_t>(length));
  }
}

#endif

}  // namespace kqvexilbdu::emu
