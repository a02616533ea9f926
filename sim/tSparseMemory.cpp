#include "sim/tSparseMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <new>

namespace kqvexilbdu::emu {
namespace {

// The start of a memory file, little-endian. A file is recognised by its magic and
// format and accepted only for a memory of the same page size, size and blank byte.
struct tMemoryFileHeader {
  char magic[8];  // "KQVMEMRY"
  uint32_t format;
  uint32_t pageSize;
  uint64_t memorySize;
  uint32_t blankByte;
  uint32_t mapOffset;  // where the in-use map starts
  uint64_t pageCount;  // bytes in the in-use map
  uint8_t reserved[24];
};
static_assert(sizeof(tMemoryFileHeader) == tSparseMemory::kMapOffset);
static_assert(offsetof(tMemoryFileHeader, format) == 8);
static_assert(offsetof(tMemoryFileHeader, pageSize) == 12);
static_assert(offsetof(tMemoryFileHeader, memorySize) == 16);
static_assert(offsetof(tMemoryFileHeader, blankByte) == 24);
static_assert(offsetof(tMemoryFileHeader, mapOffset) == 28);
static_assert(offsetof(tMemoryFileHeader, pageCount) == 32);

constexpr char kMagic[8] = {'K', 'Q', 'V', 'M', 'E', 'M', 'R', 'Y'};
constexpr uint32_t kFormat = 2;
constexpr size_t kLargestPageCount = tSparseMemory::kHeaderSize - tSparseMemory::kMapOffset;

tMemoryFileHeader headerOf(uint64_t size, uint8_t blankByte) {
  tMemoryFileHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.format = kFormat;
  header.pageSize = tSparseMemory::kPageSize;
  header.memorySize = size;
  header.blankByte = blankByte;
  header.mapOffset = tSparseMemory::kMapOffset;
  header.pageCount = size / tSparseMemory::kPageSize;
  return header;
}

}  // namespace

tSparseMemory::tSparseMemory(uint64_t size, uint8_t blankByte)
    : size_(size - size % kPageSize),
      blankByte_(blankByte),
      pageCount_(static_cast<size_t>(size_ / kPageSize)),
      blankPage_(new uint8_t[kPageSize]) {
  std::string error;
  if (pageCount_ > kLargestPageCount ||
      !tMemoryMapping::anonymous(kHeaderSize + size_, mapping_, error) ||
      !mapping_.prepare(0, kHeaderSize)) {
    throw std::bad_alloc();
  }
  std::memset(blankPage_.get(), blankByte_, kPageSize);
  writeHeader();
}

void tSparseMemory::writeHeader() {
  const tMemoryFileHeader header = headerOf(size_, blankByte_);
  std::memcpy(mapping_.bytes(), &header, sizeof header);
}

// Only a file that is not there is made: one that cannot be opened or read is refused.
bool tSparseMemory::keepInFile(const std::string& path, std::string& error) {
  tMemoryMapping file;
  std::error_code failure;
  if (std::filesystem::symlink_status(path, failure).type() !=
      std::filesystem::file_type::not_found) {
    if (!tMemoryMapping::openFile(path, file, error)) return false;
    if (!adopt(file, error)) {
      error = path + ": " + error;
      return false;
    }
  } else if (!tMemoryMapping::createFile(path, kHeaderSize + size_, file, error) ||
             !copyInto(file, error) || !file.finishCreation(error)) {
    return false;
  }
  mapping_ = std::move(file);
  pagesInUse_ = static_cast<size_t>(std::count_if(mapping_.bytes() + kMapOffset,
                                                  mapping_.bytes() + kMapOffset + pageCount_,
                                                  [](uint8_t used) { return used != 0; }));
  return true;
}

// Only reads `file`: a file that is refused keeps every byte.
bool tSparseMemory::adopt(tMemoryMapping& file, std::string& error) {
  const tMemoryFileHeader expected = headerOf(size_, blankByte_);
  tMemoryFileHeader found{};
  if (file.size() >= sizeof found) std::memcpy(&found, file.bytes(), sizeof found);
  if (file.size() < sizeof found || std::memcmp(found.magic, kMagic, sizeof kMagic) != 0) {
    error = file.isFile() ? "not a memory file" : "no memory file";
  } else if (found.format != kFormat) {
    error = "a memory file of format " + std::to_string(found.format) + ", not " +
            std::to_string(kFormat);
  } else if (found.pageSize != expected.pageSize || found.memorySize != expected.memorySize ||
             found.blankByte != expected.blankByte || found.mapOffset != expected.mapOffset ||
             found.pageCount != expected.pageCount) {
    error = "a memory file of another memory";
  } else if (file.size() != kHeaderSize + size_) {
    error = "truncated or extended: " + std::to_string(file.size()) + " bytes, not " +
            std::to_string(kHeaderSize + size_);
  } else if (std::any_of(file.bytes() + kMapOffset, file.bytes() + kMapOffset + pageCount_,
                         [](uint8_t used) { return used > 1; })) {
    error = "a damaged page map";
  } else {
    return true;
  }
  return false;
}

bool tSparseMemory::copyInto(tMemoryMapping& file, std::string& error) const {
  if (!file.prepare(0, kHeaderSize)) {
    error = "cannot write the memory file";
    return false;
  }
  std::memcpy(file.bytes(), mapping_.bytes(), kHeaderSize);
  for (size_t page = 0; page < pageCount_; ++page) {
    if (!isInUse(page)) continue;
    const uint64_t offset = kHeaderSize + uint64_t{page} * kPageSize;
    if (!file.prepare(offset, kPageSize)) {
      error = "cannot write the memory file";
      return false;
    }
    std::memcpy(file.bytes() + offset, pageBytes(page), kPageSize);
  }
  return true;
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

// The page leaves the map before its storage goes, so that a process stopped in between
// leaves a page that reads blank.
void tSparseMemory::releasePages(size_t firstPage, size_t count) {
  for (size_t page = firstPage; page < firstPage + count && page < pageCount_; ++page) {
    if (isInUse(page)) {
      mapping_.bytes()[kMapOffset + page] = 0;
      mapping_.discard(kHeaderSize + uint64_t{page} * kPageSize, kPageSize);
      --pagesInUse_;
    }
  }
}

void tSparseMemory::releaseIfBlank(size_t page) {
  if (page >= pageCount_ || !isInUse(page)) return;
  if (std::memcmp(pageBytes(page), blankPage_.get(), kPageSize) == 0) releasePages(page, 1);
}

void tSparseMemory::clear() { releasePages(0, pageCount_); }

void tSparseMemory::loadPage(size_t page, std::span<const uint8_t> bytes) {
  if (page >= pageCount_ || bytes.size() != kPageSize) return;
  std::memcpy(pageForWriting(page), bytes.data(), kPageSize);
}

// A page is blank before it joins the map, so that a process stopped in between never
// leaves a page in use that holds what an earlier use of its storage left.
uint8_t* tSparseMemory::pageForWriting(size_t page) {
  uint8_t* bytes = pageBytes(page);
  if (!isInUse(page)) {
    if (!mapping_.prepare(kHeaderSize + uint64_t{page} * kPageSize, kPageSize)) {
      throw std::bad_alloc();
    }
    // Anonymous memory reads zero until it is written, and a discarded page goes back to
    // the system and reads zero again: only other blank bytes, or a file whose hole
    // punching may have failed, need the page filled.
    if (blankByte_ != 0 || mapping_.isFile()) std::memset(bytes, blankByte_, kPageSize);
    mapping_.bytes()[kMapOffset + page] = 1;
    ++pagesInUse_;
  }
  return bytes;
}

}  // namespace kqvexilbdu::emu
