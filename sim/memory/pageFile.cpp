#include "sim/memory/pageFile.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/text/shownText.h"

namespace kqvexilbdu::emu {
namespace {

struct tPageFileHeader {
  char magic[8];
  uint32_t format;
  uint32_t pageSize;
  uint64_t memorySize;
  uint64_t pageCount;
};
static_assert(sizeof(tPageFileHeader) == 32);
static_assert(offsetof(tPageFileHeader, format) == 8);
static_assert(offsetof(tPageFileHeader, pageSize) == 12);
static_assert(offsetof(tPageFileHeader, memorySize) == 16);
static_assert(offsetof(tPageFileHeader, pageCount) == 24);

constexpr char kMagic[8] = {'K', 'Q', 'V', 'P', 'A', 'G', 'E', 'S'};
constexpr uint32_t kFormat = 1;

}  // namespace

bool loadPages(const tStateFolder& folder, const std::string& name, tSparseMemory& memory,
               std::string& error) {
  const tStateFile file = folder.openFile(name, eAccess::kRead, error);
  if (!file.isOpen()) return false;
  const std::string path = shownPath(folder.pathOf(name));
  uint64_t offset = 0;
  uint32_t code = 0;
  const auto readNext = [&](void* bytes, size_t size) {
    const bool complete =
        readAt(file.native(), offset, bytes, size, code) == static_cast<int64_t>(size);
    offset += size;
    return complete;
  };
  tPageFileHeader header{};
  if (!readNext(&header, sizeof header) || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      header.format != kFormat || header.pageSize != tSparseMemory::kPageSize ||
      header.memorySize != memory.size() || header.pageCount > memory.pageCount()) {
    error = path + ": not a page file of this memory";
    return false;
  }
  std::vector<uint8_t> bytes(tSparseMemory::kPageSize);
  for (uint64_t loaded = 0; loaded < header.pageCount; ++loaded) {
    uint64_t index = 0;
    if (!readNext(&index, sizeof index) || !readNext(bytes.data(), bytes.size()) ||
        index >= memory.pageCount()) {
      error = path + ": truncated or damaged";
      return false;
    }
    memory.loadPage(static_cast<size_t>(index), bytes);
  }
  return true;
}

}  // namespace kqvexilbdu::emu
