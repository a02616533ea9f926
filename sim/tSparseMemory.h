// A large memory of the simulated board (SDRAM, flash) that costs only what is in use.
//
// The memory is cut into pages of kPageSize bytes. A page that was never written, or was
// released, holds the memory's blank byte (0x00 for SDRAM, 0xFF for erased flash) and
// takes no storage; a page is allocated on its first write. Ranges are given as 64-bit
// offsets and lengths so that no sum of a 32-bit address and length can wrap.
//
// Not thread-safe: the board that owns the memory serialises every access.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kqvexilbdu::emu {

class tSparseMemory {
 public:
  static constexpr uint32_t kPageSize = 64 * 1024;

  // `size` must be a multiple of kPageSize.
  tSparseMemory(uint64_t size, uint8_t blankByte);

  uint64_t size() const noexcept { return size_; }
  uint8_t blankByte() const noexcept { return blankByte_; }
  size_t pageCount() const noexcept { return pages_.size(); }
  size_t pagesInUse() const noexcept { return pagesInUse_; }
  // The storage the pages in use take; what the memory costs beyond its page table.
  uint64_t allocatedBytes() const noexcept { return uint64_t{pagesInUse_} * kPageSize; }

  // True when [offset, offset + length) lies inside the memory.
  bool contains(uint64_t offset, uint64_t length) const noexcept;

  // Visits [offset, offset + length) page by page, in order: `visit(position, bytes)` gets
  // the range's position of the piece and the page's bytes for it; it returns false to
  // stop. Reading visits blank pages through a shared blank page (no allocation);
  // writing allocates each page it reaches. Both return false when `visit` stopped.
  // The range must lie inside the memory.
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
  struct tPiece {
    size_t page;
    size_t within;  // offset inside the page
    size_t size;
  };
  static tPiece pieceAt(uint64_t offset, uint64_t length, uint64_t position);
  uint8_t* pageForWriting(size_t page);

  uint64_t size_;
  uint8_t blankByte_;
  size_t pagesInUse_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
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

template <typename tVisit>
bool tSparseMemory::visitForReading(uint64_t offset, uint64_t length, tVisit&& visit) const {
  for (uint64_t position = 0; position < length;) {
    const tPiece piece = pieceAt(offset, length, position);
    const uint8_t* bytes = pages_[piece.page] ? pages_[piece.page].get() : blankPage_.get();
    if (!visit(position, std::span<const uint8_t>(bytes + piece.within, piece.size))) return false;
    position += piece.size;
  }
  return true;
}

template <typename tVisit>
bool tSparseMemory::visitForWriting(uint64_t offset, uint64_t length, tVisit&& visit) {
  for (uint64_t position = 0; position < length;) {
    const tPiece piece = pieceAt(offset, length, position);
    uint8_t* bytes = pageForWriting(piece.page);
    if (!visit(position, std::span<uint8_t>(bytes + piece.within, piece.size))) {
      releaseIfBlank(piece.page);
      return false;
    }
    position += piece.size;
  }
  return true;
}

template <typename tVisit>
void tSparseMemory::forEachPageInUse(tVisit&& visit) const {
  for (size_t page = 0; page < pages_.size(); ++page) {
    if (pages_[page]) visit(page, std::span<const uint8_t>(pages_[page].get(), kPageSize));
  }
}

}  // namespace kqvexilbdu::emu
