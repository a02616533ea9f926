// A range of address space behind a tSparseMemory: anonymous memory of the process, or
// the whole of a file mapped shared, so that what is written to it is in the file at once
// (it outlives the process, however the process ends) and a process that only reads
// maps the file without reading or writing the bytes it does not look at.
//
// Both start zero-filled and take storage only for the pages that are written: the
// anonymous range is reserved, not committed, and a file is made sparse.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32)
#include "win32/win32.h"
#endif

namespace kqvexilbdu::emu {

class tMemoryMapping {
 public:
  tMemoryMapping() = default;
  ~tMemoryMapping();
  tMemoryMapping(tMemoryMapping&& other) noexcept;
  tMemoryMapping& operator=(tMemoryMapping&& other) noexcept;
  tMemoryMapping(const tMemoryMapping&) = delete;
  tMemoryMapping& operator=(const tMemoryMapping&) = delete;

  // Each returns false with a message in `error` on failure and leaves `mapping` empty.
  static bool anonymous(uint64_t size, tMemoryMapping& mapping, std::string& error);
  // An existing file, readable and writable, mapped whole.
  static bool openFile(const std::string& path, tMemoryMapping& mapping, std::string& error);
  // A new file of `size` zero bytes, mapped whole; it replaces `path` only once it is
  // renamed into place (finishCreation), so that no half-made file ever has that name.
  static bool createFile(const std::string& path, uint64_t size, tMemoryMapping& mapping,
                         std::string& error);
  bool finishCreation(std::string& error);

  bool empty() const noexcept { return base_ == nullptr; }
  uint8_t* bytes() const noexcept { return base_; }
  uint64_t size() const noexcept { return size_; }
  bool isFile() const noexcept { return !path_.empty(); }

  // Makes [offset, offset + length) ready to be written (Windows commits reserved pages).
  bool prepare(uint64_t offset, uint64_t length) noexcept;
  // Gives the storage of [offset, offset + length) back; the range reads zero afterwards
  // where the system can give it back, and keeps its bytes where it cannot.
  void discard(uint64_t offset, uint64_t length) noexcept;

 private:
  void close() noexcept;

  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  std::string path_;       // the file's name, empty for anonymous memory
  std::string temporary_;  // while a created file waits for finishCreation
#if defined(_WIN32)
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE section_ = nullptr;
#else
  int file_ = -1;
#endif
};

}  // namespace kqvexilbdu::emu
