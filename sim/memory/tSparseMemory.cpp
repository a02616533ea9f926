#include "sim/memory/tSparseMemory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "base/checksum/crc32.h"
#include "base/text/shownText.h"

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
  uint32_t mapCrc;     // CRC-32 of the in-use map (format 3)
  uint32_t reserved0;
  uint64_t changingPage;  // 1 + the page whose map byte is changing, 0 none (format 3)
  uint8_t reserved[8];
};
static_assert(sizeof(tMemoryFileHeader) == tSparseMemory::kMapOffset);
static_assert(offsetof(tMemoryFileHeader, format) == 8);
static_assert(offsetof(tMemoryFileHeader, pageSize) == 12);
static_assert(offsetof(tMemoryFileHeader, memorySize) == 16);
static_assert(offsetof(tMemoryFileHeader, blankByte) == 24);
static_assert(offsetof(tMemoryFileHeader, mapOffset) == 28);
static_assert(offsetof(tMemoryFileHeader, pageCount) == 32);
static_assert(offsetof(tMemoryFileHeader, mapCrc) == 40);
static_assert(offsetof(tMemoryFileHeader, changingPage) == 48);

constexpr char kMagic[8] = {'K', 'Q', 'V', 'M', 'E', 'M', 'R', 'Y'};
constexpr uint32_t kFormat = 3;
// Files of format 2 have no checksum of their map; they are read as they are and get one
// with their first change of the map.
constexpr uint32_t kUncheckedFormat = 2;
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

tMemoryFileHeader& headerIn(const tMemoryMapping& mapping) {
  return *reinterpret_cast<tMemoryFileHeader*>(mapping.bytes());
}

uint32_t mapCrcOf(const tMemoryMapping& mapping, size_t pageCount) {
  return crc32(0, std::span<const uint8_t>(mapping.bytes() + tSparseMemory::kMapOffset, pageCount));
}

// The stores into a mapped file must reach it in the order written: a process stopped
// between two of them leaves the first and not the second. The mapping is shared with no
// other thread, so keeping the compiler from reordering is enough.
void storeInOrder() { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace

tSparseMemory::tSparseMemory(uint64_t size, uint8_t blankByte)
    : tSparseMemory(size, blankByte, tStorageLater{}) {
  std::string error;
  if (!reserveStorage(error)) throw std::bad_alloc();
}

tSparseMemory::tSparseMemory(uint64_t size, uint8_t blankByte, tStorageLater)
    : size_(size - size % kPageSize),
      blankByte_(blankByte),
      pageCount_(static_cast<size_t>(size_ / kPageSize)),
      blankPage_(new uint8_t[kPageSize]) {
  if (pageCount_ > kLargestPageCount) throw std::bad_alloc();
  std::memset(blankPage_.get(), blankByte_, kPageSize);
}

tSparseMemory tSparseMemory::forFile(uint64_t size, uint8_t blankByte) {
  return tSparseMemory(size, blankByte, tStorageLater{});
}

bool tSparseMemory::reserveStorage(std::string& error) {
  if (!tMemoryMapping::anonymous(kHeaderSize + size_, mapping_, error) ||
      !mapping_.prepare(0, kHeaderSize, error)) {
    mapping_ = tMemoryMapping();
    return false;
  }
  writeHeader();
  return true;
}

void tSparseMemory::writeHeader() {
  const tMemoryFileHeader header = headerOf(size_, blankByte_);
  std::memcpy(mapping_.bytes(), &header, sizeof header);
}

// Only a file that is not there is made: one that cannot be opened or read is refused.
bool tSparseMemory::keepInFile(const tStateFolder& folder, const std::string& name,
                               std::string& error) {
  if (folder.entryOf(name) == eEntry::kMissing) {
    if (mapping_.empty() && !reserveStorage(error)) return false;
    const std::string made = name + ".new";
    std::string ignored;
    if (!storeInNewFile(folder, made, error) || !folder.rename(made, name, error)) {
      folder.remove(made, ignored);
      return false;
    }
  }
  tMemoryMapping file;
  return tMemoryMapping::openFile(folder, name, file, error) &&
         takeFile(std::move(file), folder, name, error);
}

// The memory kept in `file` (`name` of `folder`) from now on, once it is checked.
bool tSparseMemory::takeFile(tMemoryMapping&& file, const tStateFolder& folder,
                             const std::string& name, std::string& error) {
  if (!adopt(file, error)) {
    error = shownPath(folder.pathOf(name)) + ": " + error;
    return false;
  }
  mapping_ = std::move(file);
  return true;
}

size_t tSparseMemory::pagesInUse() const noexcept {
  return static_cast<size_t>(std::count_if(mapping_.bytes() + kMapOffset,
                                           mapping_.bytes() + kMapOffset + pageCount_,
                                           [](uint8_t used) { return used != 0; }));
}

void tSparseMemory::mendInterruptedChange() noexcept {
  if (!mapping_.isFile() || !mapping_.writable()) return;
  tMemoryFileHeader& header = headerIn(mapping_);
  if (header.changingPage == 0 && mapCrcOf(mapping_, pageCount_) == header.mapCrc) return;
  // A page's byte changes between the note and the checksum: the page is whole either way.
  header.mapCrc = mapCrcOf(mapping_, pageCount_);
  storeInOrder();
  header.changingPage = 0;
}

bool tSparseMemory::storeInNewFile(const tStateFolder& folder, const std::string& name,
                                   std::string& error, tMemoryMapping* made) const {
  tMemoryMapping file;
  if (!tMemoryMapping::createFile(folder, name, kHeaderSize + size_, file, error) ||
      !copyInto(file, error)) {
    return false;
  }
  if (made != nullptr) *made = std::move(file);
  return true;
}

bool tSparseMemory::keepMadeFile(tMemoryMapping&& file, const tStateFolder& folder,
                                 const std::string& name, std::string& error) {
  file.nameAs(folder, name);
  return takeFile(std::move(file), folder, name, error);
}

namespace {

// A map whose checksum fails only by the byte of the page its header names as changing was
// left by a process stopped in the change: the page is either in use or blank, both whole.
// A writable file gets its checksum mended at once, before any other change could follow.
bool mapChecksumHolds(const tMemoryMapping& file, size_t pageCount) {
  const tMemoryFileHeader& header = headerIn(file);
  if (header.format == kUncheckedFormat || mapCrcOf(file, pageCount) == header.mapCrc) return true;
  const uint64_t changing = header.changingPage;
  if (changing == 0 || changing > pageCount) return false;
  uint8_t* byte = file.bytes() + tSparseMemory::kMapOffset + (changing - 1);
  if (*byte > 1) return false;
  std::vector<uint8_t> before(file.bytes() + tSparseMemory::kMapOffset,
                              file.bytes() + tSparseMemory::kMapOffset + pageCount);
  before[changing - 1] ^= 1;
  if (crc32(0, before) != header.mapCrc) return false;
  if (file.writable()) {
    headerIn(file).mapCrc = mapCrcOf(file, pageCount);
    storeInOrder();
    headerIn(file).changingPage = 0;
  }
  return true;
}

}  // namespace

// Only reads `file` (but for mending a checksum that a stopped change left behind): a file
// that is refused keeps every byte.
bool tSparseMemory::adopt(tMemoryMapping& file, std::string& error) {
  const tMemoryFileHeader expected = headerOf(size_, blankByte_);
  tMemoryFileHeader found{};
  if (file.size() >= sizeof found) std::memcpy(&found, file.bytes(), sizeof found);
  if (file.size() < sizeof found || std::memcmp(found.magic, kMagic, sizeof kMagic) != 0) {
    error = file.isFile() ? "not a memory file" : "no memory file";
  } else if (found.format != kFormat && found.format != kUncheckedFormat) {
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
                         [](uint8_t used) { return used > 1; }) ||
             !mapChecksumHolds(file, pageCount_)) {
    error = "a damaged page map";
  } else {
    return true;
  }
  return false;
}

// Every page's storage is reserved before it is copied, the header last: a file that
// could not be made whole is removed by the caller, never left with a half map.
bool tSparseMemory::copyInto(tMemoryMapping& file, std::string& error) const {
  if (!file.prepare(0, kHeaderSize, error)) return false;
  for (size_t page = 0; page < pageCount_; ++page) {
    if (!isInUse(page)) continue;
    const uint64_t offset = kHeaderSize + uint64_t{page} * kPageSize;
    if (!file.prepare(offset, kPageSize, error)) return false;
    std::memcpy(file.bytes() + offset, pageBytes(page), kPageSize);
  }
  // The header and the map only: the rest of the header's area stays a hole, no page of
  // it brought into the page cache.
  std::memcpy(file.bytes(), mapping_.bytes(), kMapOffset + pageCount_);
  headerIn(file).mapCrc = mapCrcOf(file, pageCount_);
  headerIn(file).changingPage = 0;
  return true;
}

bool tSparseMemory::reserve(uint64_t offset, uint64_t length, std::string& error) {
  if (!canChange(error)) return false;
  if (length == 0) return true;
  const size_t firstPage = static_cast<size_t>(offset / kPageSize);
  const size_t endPage = static_cast<size_t>((offset + length - 1) / kPageSize + 1);
  // Each run of pages not in use gets its storage in one step, then joins the map.
  for (size_t page = firstPage; page < endPage;) {
    if (isInUse(page)) {
      ++page;
      continue;
    }
    size_t runEnd = page;
    while (runEnd < endPage && !isInUse(runEnd)) ++runEnd;
    if (!mapping_.prepare(kHeaderSize + uint64_t{page} * kPageSize,
                          uint64_t{runEnd - page} * kPageSize, error)) {
      for (size_t taken = firstPage; taken < page; ++taken) releaseIfBlank(taken);
      return false;
    }
    for (; page < runEnd; ++page) markTaken(page);
  }
  return true;
}

bool tSparseMemory::canChange(std::string& error) const {
  if (mapping_.writable()) return true;
  error = mapping_.writeRefusal();
  return false;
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
  if (!mapping_.writable()) return;
  for (size_t page = firstPage; page < firstPage + count && page < pageCount_; ++page) {
    if (isInUse(page)) {
      setInUse(page, false);
      mapping_.discard(kHeaderSize + uint64_t{page} * kPageSize, kPageSize);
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
  std::string error;
  if (!isInUse(page) && !takePage(page, error)) throw std::bad_alloc();
  return pageBytes(page);
}

bool tSparseMemory::takePage(size_t page, std::string& error) {
  if (!mapping_.prepare(kHeaderSize + uint64_t{page} * kPageSize, kPageSize, error)) return false;
  markTaken(page);
  return true;
}

void tSparseMemory::markTaken(size_t page) {
  // Anonymous memory reads zero until it is written, and a discarded page goes back to
  // the system and reads zero again: only other blank bytes, or a file whose hole
  // punching may have failed, need the page filled.
  if (blankByte_ != 0 || mapping_.isFile()) std::memset(pageBytes(page), blankByte_, kPageSize);
  setInUse(page, true);
}

// In a file: the header names the page, the map byte changes, the checksum follows, and
// the note goes; a process stopped at any point leaves a map the next load accepts.
void tSparseMemory::setInUse(size_t page, bool inUse) {
  uint8_t& byte = mapping_.bytes()[kMapOffset + page];
  if (!mapping_.isFile()) {
    byte = inUse ? 1 : 0;
    return;
  }
  tMemoryFileHeader& header = headerIn(mapping_);
  if (header.format == kUncheckedFormat) {
    // The first change of a file of format 2 gives it its checksum, then its format.
    header.mapCrc = mapCrcOf(mapping_, pageCount_);
    header.changingPage = 0;
    storeInOrder();
    header.format = kFormat;
  }
  storeInOrder();
  header.changingPage = uint64_t{page} + 1;
  storeInOrder();
  byte = inUse ? 1 : 0;
  storeInOrder();
  header.mapCrc = mapCrcOf(mapping_, pageCount_);
  storeInOrder();
  header.changingPage = 0;
}

}  // namespace kqvexilbdu::emu
