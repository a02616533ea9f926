#include "base/files/tMemoryMapping.h"

#include <utility>

#include "base/text/shownText.h"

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
    writable_ = std::exchange(other.writable_, false);
    writeRefusal_ = std::move(other.writeRefusal_);
    file_ = std::move(other.file_);
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    other.folder_.clear();
    other.path_.clear();
#if defined(_WIN32)
    section_ = std::exchange(other.section_, nullptr);
#endif
  }
  return *this;
}

bool tMemoryMapping::openFile(const tStateFolder& folder, const std::string& name,
                              tMemoryMapping& mapping, std::string& error) {
  mapping.close();
  mapping.folder_ = folder.path();
  mapping.path_ = folder.pathOf(name);
  bool writable = true;
  mapping.file_ = folder.openFile(name, eAccess::kReadWrite, error);
  if (!mapping.file_.isOpen()) {
    // A file that may not be written is still there to be read.
    writable = false;
    mapping.writeRefusal_ = error;
    std::string readError;
    mapping.file_ = folder.openFile(name, eAccess::kRead, readError);
    if (!mapping.file_.isOpen()) {
      mapping.close();
      return false;
    }
  }
#if defined(_WIN32)
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(mapping.file_.native(), &size) && size.QuadPart > 0;
  mapping.size_ = sized ? static_cast<uint64_t>(size.QuadPart) : 0;
#else
  struct stat status {};
  const bool sized = ::fstat(mapping.file_.native(), &status) == 0 && status.st_size > 0;
  mapping.size_ = sized ? static_cast<uint64_t>(status.st_size) : 0;
#endif
  if (!sized) {
    error = shownPath(mapping.path_) + ": not a memory file";
    mapping.close();
    return false;
  }
  if (!mapping.mapWhole(writable)) {
    error = storageFailure(mapping.folder_, mapping.path_, "map", lastSystemError());
    mapping.close();
    return false;
  }
  return true;
}

void tMemoryMapping::nameAs(const tStateFolder& folder, const std::string& name) {
  folder_ = folder.path();
  path_ = folder.pathOf(name);
}

bool tMemoryMapping::createFile(const tStateFolder& folder, const std::string& name, uint64_t size,
                                tMemoryMapping& mapping, std::string& error) {
  mapping.close();
  mapping.folder_ = folder.path();
  mapping.path_ = folder.pathOf(name);
  mapping.file_ = folder.createFile(name, error);
  if (!mapping.file_.isOpen()) {
    mapping.close();
    return false;
  }
  mapping.size_ = size;
  // The file gets its size without storage: sparse, the zero bytes take no disk.
#if defined(_WIN32)
  DWORD returned = 0;
  DeviceIoControl(mapping.file_.native(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned,
                  nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool sized = SetFilePointerEx(mapping.file_.native(), end, nullptr, FILE_BEGIN) &&
                     SetEndOfFile(mapping.file_.native());
#else
  const bool sized = ::ftruncate(mapping.file_.native(), static_cast<off_t>(size)) == 0;
#endif
  if (!sized || !mapping.mapWhole(true)) {
    error = storageFailure(mapping.folder_, mapping.path_, "make", lastSystemError());
    mapping.close();
    return false;
  }
  return true;
}

bool tMemoryMapping::prepare(uint64_t offset, uint64_t length, std::string& error) noexcept {
  if (!writable_) {
    error = writeRefusal_;
    return false;
  }
  if (!file_.isOpen()) return commitAnonymous(offset, length, error);
  uint32_t code = 0;
  if (reserveSpace(file_.native(), offset, length, code)) return true;
  error = storageFailure(folder_, path_, "write", code);
  return false;
}

// What both platforms drop once the memory is unmapped.
void tMemoryMapping::forget() noexcept {
  file_.close();
  base_ = nullptr;
  size_ = 0;
  writable_ = false;
  writeRefusal_.clear();
  folder_.clear();
  path_.clear();
}

#if defined(_WIN32)

void tMemoryMapping::close() noexcept {
  if (base_ != nullptr) {
    if (section_ != nullptr) {
      UnmapViewOfFile(base_);
    } else {
      VirtualFree(base_, 0, MEM_RELEASE);
    }
  }
  if (section_ != nullptr) CloseHandle(section_);
  section_ = nullptr;
  forget();
}

bool tMemoryMapping::mapWhole(bool writable) noexcept {
  section_ =
      CreateFileMappingW(file_.native(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                         static_cast<DWORD>(size_ >> 32), static_cast<DWORD>(size_), nullptr);
  if (section_ == nullptr) return false;
  base_ = static_cast<uint8_t*>(
      MapViewOfFile(section_, writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0, 0));
  if (base_ == nullptr) {
    CloseHandle(section_);
    section_ = nullptr;
    return false;
  }
  writable_ = writable;
  return true;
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
  mapping.writable_ = true;
  return true;
}

bool tMemoryMapping::commitAnonymous(uint64_t offset, uint64_t length,
                                     std::string& error) noexcept {
  if (VirtualAlloc(base_ + offset, length, MEM_COMMIT, PAGE_READWRITE) != nullptr) return true;
  error = "cannot commit " + std::to_string(length) + " bytes of memory";
  return false;
}

void tMemoryMapping::discard(uint64_t offset, uint64_t length) noexcept {
  if (section_ == nullptr) VirtualFree(base_ + offset, length, MEM_DECOMMIT);
}

#else

void tMemoryMapping::close() noexcept {
  if (base_ != nullptr) ::munmap(base_, size_);
  forget();
}

bool tMemoryMapping::mapWhole(bool writable) noexcept {
  void* base = ::mmap(nullptr, size_, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      file_.native(), 0);
  if (base == MAP_FAILED) return false;
  // No read-ahead: a file is mostly holes, and a fault on its header would otherwise bring
  // megabytes of zero pages into the page cache, pages nobody stored.
  ::madvise(base, size_, MADV_RANDOM);
  base_ = static_cast<uint8_t*>(base);
  writable_ = writable;
  return true;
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
  mapping.writable_ = true;
  return true;
}

// Reserved anonymous memory takes pages as it is written.
bool tMemoryMapping::commitAnonymous(uint64_t, uint64_t, std::string&) noexcept { return true; }

// Anonymous pages go back to the system; a file's blocks are punched out of it.
void tMemoryMapping::discard(uint64_t offset, uint64_t length) noexcept {
  if (!file_.isOpen()) {
    ::madvise(base_ + offset, length, MADV_DONTNEED);
  } else {
    ::fallocate(file_.native(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                static_cast<off_t>(offset), static_cast<off_t>(length));
  }
}

#endif

}  // namespace kqvexilbdu::emu
