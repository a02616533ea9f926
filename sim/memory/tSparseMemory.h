// A large memory of the simulated board (SDRAM, flash) that costs only what is in use.
//
// The memory is cut into pages of kPageSize bytes. A page that was never written, or was
// released, holds the memory's blank byte (0x00 for SDRAM, 0xFF for erased flash) and
// takes no storage; a page takes storage on its first write. Ranges are given as 64-bit
// offsets and lengths so that no sum of a 32-bit address and length can wrap.
//
// The pages live in one range of address space (tMemoryMapping) laid out as a memory
// file: a header of kHeaderSize bytes (tMemoryFileHeader, then one byte per page, 1 when
// the page is in use), then the pages. The range is anonymous memory until keepInFile()
// puts the memory in a file, mapped shared: from then on every write is in the file the
// moment it is made, and reading touches only the header and the pages in use.
//
// In a file the page map carries a CRC-32 (format 3), so that a damaged map is refused
// instead of read as blank pages. A page's map byte changes under a note in the header
// (the page's number), so that a process stopped between the byte and its checksum leaves
// a map the next load can tell from a damaged one. Storage for a page is reserved before
// the page comes into use; a file that may only be read keeps the memory read-only, and
// every change of it is refused (reserve, canChange).
//
// A file may be mapped by several processes at once: the map and the pages are read from
// the file each time, never cached, and the board's lock serialises every change across
// them. A change cut short by a process killed in the middle is mended by the next holder
// of the lock (mendInterruptedChange).
//
// Not thread-safe: the board that owns the memory serialises every access.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "base/files/tMemoryMapping.h"

namespace kqvexilbdu::emu {

class tSparseMemory {
 public:
  static constexpr uint32_t kPageSize = 64 * 1024;
  static constexpr uint32_t kHeaderSize = 64 * 1024;
  static constexpr uint32_t kMapOffset = 64;  // the in-use map, after tMemoryFileHeader

  // `size` must be a multiple of kPageSize, of at most 64 Ki - 64 pages. Throws
  // std::bad_alloc when the address space cannot be reserved.
  tSparseMemory(uint64_t size, uint8_t blankByte);
  // A memory that is to take its contents from an existing file (keepInFile) before any
  // other use: it reserves no storage of its own, whose first page alone costs up to a
  // huge page of zeroes. Should keepInFile find no file to take, it reserves the storage
  // then, and the memory is blank.
  static tSparseMemory forFile(uint64_t size, uint8_t blankByte);
  tSparseMemory(tSparseMemory&&) noexcept = default;
  tSparseMemory& operator=(tSparseMemory&&) noexcept = default;

  // Keeps the memory in the file `name` of `folder` from now on. An existing file is
  // checked and its contents become the memory's; a file that is not a memory file of
  // this size and blank byte, or whose page map is damaged, is refused with the reason in
  // `error` and left as it is, and the memory stays as it was. A missing file is made with
  // the memory's present contents (as `name`.new, then renamed into place).
  bool keepInFile(const tStateFolder& folder, const std::string& name, std::string& error);
  // Makes the new file `name` of `folder` hold the memory's present contents; the memory
  // itself stays where it is. A file left half made on failure is the caller's to remove.
  // With `made`, the new file's mapping is handed over for keepMadeFile.
  bool storeInNewFile(const tStateFolder& folder, const std::string& name, std::string& error,
                      tMemoryMapping* made = nullptr) const;
  // Keeps the memory from now on in `file`, a mapping storeInNewFile made, whose folder
  // has since become `folder` with the file in it as `name`; checked as keepInFile checks.
  bool keepMadeFile(tMemoryMapping&& file, const tStateFolder& folder, const std::string& name,
                    std::string& error);
  bool isKeptInFile() const noexcept { return mapping_.isFile(); }
  // False when the memory's file may only be read.
  bool isWritable() const noexcept { return mapping_.writable(); }

  // Makes every page of [offset, offset + length) ready to be written: pages not in use
  // get their storage and join the map. False with the reason in `error` when the storage
  // cannot be had (no space left, a read-only file); pages taken for the range then go
  // back, and the memory reads as before. The range must lie inside the memory.
  bool reserve(uint64_t offset, uint64_t length, std::string& error);
  // True when pages may be released (the memory is writable); else the reason.
  bool canChange(std::string& error) const;

  uint64_t size() const noexcept { return size_; }
  uint8_t blankByte() const noexcept { return blankByte_; }
  size_t pageCount() const noexcept { return pageCount_; }
  // Counted from the map, which other processes may have changed.
  size_t pagesInUse() const noexcept;
  // The storage the pages in use take; what the memory costs beyond its page table.
  uint64_t allocatedBytes() const noexcept { return uint64_t{pagesInUse()} * kPageSize; }
  // After a process died holding the board's lock: a change of the page map it left half
  // made is finished (the map's checksum made to fit the map, which holds only whole
  // pages in use or blank).
  void mendInterruptedChange() noexcept;

  // True when [offset, offset + length) lies inside the memory.
  bool contains(uint64_t offset, uint64_t length) const noexcept;

  // Visits [offset, offset + length) in pieces, in order: `visit(position, bytes)` gets
  // the range's position of the piece and the memory's bytes for it; it returns false to
  // stop. Pages in use lie one after another in the mapping, so a run of them is one
  // piece (one copy of a large transfer, not one a page). Reading visits each blank page
  // through a shared blank page (no allocation); writing allocates every page of the
  // range first (reserve it before, where storage may fail: here a failure throws
  // std::bad_alloc). Both return false when `visit` stopped. The range must lie inside the
  // memory.
  template <typename tVisit>
  bool visitForReading(uint64_t offset, uint64_t length, tVisit&& visit) const;
  template <typename tVisit>
  bool visitForWriting(uint64_t offset, uint64_t length, tVisit&& visit);

  void read(uint64_t offset, void* destination, size_t length) const;
  void write(uint64_t offset, const void* source, size_t length);
  // Flash programming: each byte becomes old & new, so a write can clear bits only.
  void program(uint64_t offset, const void* source, size_t length);
  // Gives pages back to blank; [firstPage, firstPage + count) must exist.
  void releasePages(size_t firstPage, size_t count);
  // A page that holds only blank bytes is released (after a failed transfer into it).
  void releaseIfBlank(size_t page);
  void clear();

  // The pages in use, for saving: `visit(pageIndex, bytes)` in page order.
  template <typename tVisit>
  void forEachPageInUse(tVisit&& visit) const;
  // Sets a page's contents (loading); `bytes` holds kPageSize bytes.
  void loadPage(size_t page, std::span<const uint8_t> bytes);

 private:
  struct tStorageLater {};
  tSparseMemory(uint64_t size, uint8_t blankByte, tStorageLater);
  bool reserveStorage(std::string& error);
  bool takeFile(tMemoryMapping&& file, const tStateFolder& folder, const std::string& name,
                std::string& error);

  struct tPiece {
    size_t page;
    size_t within;  // offset inside the page
    size_t size;
  };
  static tPiece pieceAt(uint64_t offset, uint64_t length, uint64_t position);
  // `piece` grown over the following pages of the range that are in use.
  tPiece runInUse(tPiece piece, uint64_t rest) const noexcept;
  bool isInUse(size_t page) const noexcept;
  uint8_t* pageBytes(size_t page) const noexcept;
  uint8_t* pageForWriting(size_t page);
  bool takePage(size_t page, std::string& error);  // prepares the page, then markTaken
  void markTaken(size_t page);                     // a prepared page: blank, in the map
  void setInUse(size_t page, bool inUse);
  bool adopt(tMemoryMapping& file, std::string& error);
  bool copyInto(tMemoryMapping& file, std::string& error) const;
  void writeHeader();

  uint64_t size_;
  uint8_t blankByte_;
  size_t pageCount_;
  tMemoryMapping mapping_;
  std::unique_ptr<uint8_t[]> blankPage_;
};

// The piece of [offset, offset + length) that starts at `position` and stays in one page.
inline tSparseMemory::tPiece tSparseMemory::pieceAt(uint64_t offset, uint64_t length,
                                                    uint64_t position) {
  const uint64_t address = offset + position;
  const size_t within = static_cast<size_t>(address % kPageSize);
  return {static_cast<size_t>(address / kPageSize), within,
          static_cast<size_t>(std::min<uint64_t>(kPageSize - within, length - position))};
}

inline tSparseMemory::tPiece tSparseMemory::runInUse(tPiece piece, uint64_t rest) const noexcept {
  for (size_t next = piece.page + 1; piece.size < rest && isInUse(next); ++next) {
    piece.size += static_cast<size_t>(std::min<uint64_t>(kPageSize, rest - piece.size));
  }
  return piece;
}

// The header, in-use map and pages sit at fixed places of the range.
inline bool tSparseMemory::isInUse(size_t page) const noexcept {
  return mapping_.bytes()[kMapOffset + page] != 0;
}

inline uint8_t* tSparseMemory::pageBytes(size_t page) const noexcept {
  return mapping_.bytes() + kHeaderSize + uint64_t{page} * kPageSize;
}

template <typename tVisit>
bool tSparseMemory::visitForReading(uint64_t offset, uint64_t length, tVisit&& visit) const {
  for (uint64_t position = 0; position < length;) {
    tPiece piece = pieceAt(offset, length, position);
    const uint8_t* bytes = blankPage_.get();
    if (isInUse(piece.page)) {
      piece = runInUse(piece, length - position);
      bytes = pageBytes(piece.page);
    }
    if (!visit(position, std::span<const uint8_t>(bytes + piece.within, piece.size))) return false;
    position += piece.size;
  }
  return true;
}

template <typename tVisit>
bool tSparseMemory::visitForWriting(uint64_t offset, uint64_t length, tVisit&& visit) {
  if (length == 0) return true;
  if (!mapping_.writable()) throw std::bad_alloc();
  const size_t firstPage = static_cast<size_t>(offset / kPageSize);
  const size_t endPage = static_cast<size_t>((offset + length - 1) / kPageSize + 1);
  for (size_t page = firstPage; page < endPage; ++page) pageForWriting(page);
  const size_t within = static_cast<size_t>(offset % kPageSize);
  if (!visit(0, std::span<uint8_t>(pageBytes(firstPage) + within, static_cast<size_t>(length)))) {
    // A page the visit did not reach, or filled only with blank bytes, goes back.
    for (size_t page = firstPage; page < endPage; ++page) releaseIfBlank(page);
    return false;
  }
  return true;
}

template <typename tVisit>
void tSparseMemory::forEachPageInUse(tVisit&& visit) const {
  for (size_t page = 0; page < pageCount_; ++page) {
    if (isInUse(page)) visit(page, std::span<const uint8_t>(pageBytes(page), kPageSize));
  }
}

}  // namespace kqvexilbdu::emu
