#include "sim/tSparseMemory.h"

#include <algorithm>
#include <cstring>

namespace kqvexilbdu::emu {

tSparseMemory::tSparseMemory(uint64_t size, uint8_t blankByte)
    : size_(size - size % kPageSize),
      blankByte_(blankByte),
      pages_(static_cast<size_t>(size_ / kPageSize)),
      blankPage_(new uint8_t[kPageSize]) {
  std::memset(blankPage_.get(), blankByte_, kPageSize);
}

bool tSparseMemory::contains(uint64_t offset, uint64_t length) const noexcept {
  return offset <= size_ && length <= size_ - offset;
}

void tSparseMemory::read(uint64_t offset, void* destination, size_t length) const {
  auto* out = static_cast<uint8_t*>(destination);
  visitForReading(offset, length, [out](uint64_t position, std::span<const uint8_t> bytes) {
    std::memcpy(out + position, bytes.data(), bytes.size());
    return true;
  });
}

void tSparseMemory::write(uint64_t offset, const void* source, size_t length) {
  const auto* in = static_cast<const uint8_t*>(source);
  visitForWriting(offset, length, [in](uint64_t position, std::span<uint8_t> bytes) {
    std::memcpy(bytes.data(), in + position, bytes.size());
    return true;
  });
}

void tSparseMemory::program(uint64_t offset, const void* source, size_t length) {
  const auto* in = static_cast<const uint8_t*>(source);
  visitForWriting(offset, length, [in](uint64_t position, std::span<uint8_t> bytes) {
    for (size_t index = 0; index < bytes.size(); ++index) bytes[index] &= in[position + index];
    return true;
  });
}

void tSparseMemory::releasePages(size_t firstPage, size_t count) {
  for (size_t page = firstPage; page < firstPage + count && page < pages_.size(); ++page) {
    if (pages_[page]) {
      pages_[page].reset();
      --pagesInUse_;
    }
  }
}

void tSparseMemory::releaseIfBlank(size_t page) {
  if (page >= pages_.size() || !pages_[page]) return;
  if (std::memcmp(pages_[page].get(), blankPage_.get(), kPageSize) == 0) releasePages(page, 1);
}

void tSparseMemory::clear() { releasePages(0, pages_.size()); }

void tSparseMemory::loadPage(size_t page, std::span<const uint8_t> bytes) {
  if (page >= pages_.size() || bytes.size() != kPageSize) return;
  std::memcpy(pageForWriting(page), bytes.data(), kPageSize);
}

uint8_t* tSparseMemory::pageForWriting(size_t page) {
  if (!pages_[page]) {
    pages_[page].reset(new uint8_t[kPageSize]);
    std::memset(pages_[page].get(), blankByte_, kPageSize);
    ++pagesInUse_;
  }
  return pages_[page].get();
}

}  // namespace kqvexilbdu::emu
