// A range of address space behind a tSparseMemory: anonymous memory of the process, or
// the whole of a file of a state folder mapped shared, so that what is written to it is in
// the file at once (it outlives the process, however the process ends) and a process that
// only reads maps the file without reading or writing the bytes it does not look at.
//
// Both start zero-filled and take storage only for the pages that are written: the
// anonymous range is reserved, not committed, and a file is made sparse. Storage for a
// file's page is reserved (prepare) before the page is stored, so that a full disk is an
// error to answer, never a fault of the store. A file that may not be written (a
// read-only medium, a read-only or protected file) is mapped read-only; it is then for
// reading only (writable() is false).
#pragma once

#include <cstdint>
#include <string>

#include "base/files/tStateFolder.h"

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
  // The existing file `name` of `folder`, mapped whole: readable and writable where it may
  // be written, else read-only.
  static bool openFile(const tStateFolder& folder, const std::string& name, tMemoryMapping& mapping,
                       std::string& error);
  // The names the file goes by in messages, once the folder that holds it was moved.
  void nameAs(const tStateFolder& folder, const std::string& name);
  // A new file `name` of `size` zero bytes (made exclusively), mapped whole.
  static bool createFile(const tStateFolder& folder, const std::string& name, uint64_t size,
                         tMemoryMapping& mapping, std::string& error);

  bool empty() const noexcept { return base_ == nullptr; }
  uint8_t* bytes() const noexcept { return base_; }
  uint64_t size() const noexcept { return size_; }
  bool isFile() const noexcept { return file_.isOpen(); }
  tNativeFile nativeFile() const noexcept { return file_.native(); }
  bool writable() const noexcept { return writable_; }
  // Why a file mapped read-only could not be opened for writing.
  const std::string& writeRefusal() const noexcept { return writeRefusal_; }
  // The file's path, for messages (empty for anonymous memory).
  const std::string& path() const noexcept { return path_; }

  // Makes [offset, offset + length) ready to be stored into: a file's storage is reserved,
  // Windows commits reserved anonymous pages. The range's bytes may read zero afterwards.
  // False with the reason in `error` (no space left, a read-only mapping).
  bool prepare(uint64_t offset, uint64_t length, std::string& error) noexcept;
  // Gives the storage of [offset, offset + length) back; the range reads zero afterwards
  // where the system can give it back, and keeps its bytes where it cannot.
  void discard(uint64_t offset, uint64_t length) noexcept;

 private:
  void close() noexcept;
  void forget() noexcept;
  bool mapWhole(bool writable) noexcept;
  bool commitAnonymous(uint64_t offset, uint64_t length, std::string& error) noexcept;

  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  bool writable_ = false;
  tStateFile file_;     // not open for anonymous memory
  std::string folder_;  // the file's folder and path, for messages
  std::string path_;
  std::string writeRefusal_;  // why a read-only file could not be opened for writing
#if defined(_WIN32)
  HANDLE section_ = nullptr;
#endif
};

}  // namespace kqvexilbdu::emu
