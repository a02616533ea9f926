#include "tools/kqvyrbd/board/flashRecovery.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/text/environmentText.h"
#include "base/text/shownText.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/library/simulatedBoards.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// The file: this header (little-endian), then the head's and the tail's bytes. The CRC-32
// covers the header (with `crc` 0) and the bytes.
struct tKeptHeader {
  char magic[8];  // "KQVKEPT1"
  uint32_t bank;
  uint32_t first;
  uint32_t last;
  uint32_t offset;
  uint32_t end;
  uint32_t headLength;
  uint32_t tailLength;
  uint32_t crc;
};
static_assert(sizeof(tKeptHeader) == 40);
static_assert(offsetof(tKeptHeader, bank) == 8);
static_assert(offsetof(tKeptHeader, crc) == 36);

constexpr char kMagic[8] = {'K', 'Q', 'V', 'K', 'E', 'P', 'T', '1'};
// Far more than two sectors' worth; a larger file is not one of ours.
constexpr uint64_t kLargestFile = 4 * 1024 * 1024;

uint32_t checksumOf(tKeptHeader header, const std::vector<uint8_t>& bytes) {
  header.crc = 0;
  const uint32_t crc =
      emu::crc32(0, std::span(reinterpret_cast<const uint8_t*>(&header), sizeof header));
  return emu::crc32(crc, bytes);
}

// Where the machine's boards keep the file: the user's cache folder.
std::string cacheFolder() {
#if defined(_WIN32)
  // In UTF-8 from the UTF-16 environment: a user's folder may be named in any script.
  const emu::tEnvironmentText local = emu::environmentText("LOCALAPPDATA");
  if (local.wellFormed && !local.text.empty()) return local.text + "\\kqvyrbd";
#else
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/kqvyrbd";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/kqvyrbd";
#endif
  throw tToolError(
      "flash update keeps the bytes around the new contents in a file, but there is no cache "
      "folder for it (set XDG_CACHE_HOME or HOME; LOCALAPPDATA on Windows)");
}

}  // namespace

tFlashRecovery::tFlashRecovery(const tCommandContext& context, uint32_t rin, uint32_t bank)
    : name_("flash-update-rin" + std::to_string(rin) + "-bank" + std::to_string(bank) + ".kept") {
  std::string folder;
  if (const tSimulatedBoards* boards = context.simulatedBoards()) {
    folder = boards->stateDirectory();
    if (folder.empty()) return;  // boards in memory
  } else {
    folder = cacheFolder();
  }
  std::string error;
  if (!emu::tStateFolder::open(folder, true, folder_, error)) throw tToolError(error);
}

std::optional<tKeptFlashBytes> tFlashRecovery::load() const {
  if (!enabled() || folder_.entryOf(name_) == emu::eEntry::kMissing) return std::nullopt;
  std::string error;
  const emu::tStateFile file = folder_.openFile(name_, emu::eAccess::kRead, error);
  if (!file.isOpen()) throw tToolError(error);
  std::vector<uint8_t> bytes(kLargestFile + 1);
  uint32_t code = 0;
  const int64_t got = emu::readAt(file.native(), 0, bytes.data(), bytes.size(), code);
  if (got < 0) throw tToolError(folder_.failure("read", name_, code));
  bytes.resize(static_cast<size_t>(got));
  tKeptHeader header{};
  if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
  const std::vector<uint8_t> kept(bytes.begin() + std::min(bytes.size(), sizeof header),
                                  bytes.end());
  if (bytes.size() < sizeof header || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      uint64_t{header.headLength} + header.tailLength != kept.size() ||
      checksumOf(header, kept) != header.crc) {
    throw tToolError(emu::shownText(path()) +
                     " is damaged or not the file of an interrupted flash update; it is left "
                     "as it is: remove it to update bank " +
                     std::to_string(header.bank) + " without it");
  }
  tKeptFlashBytes result;
  result.bank = header.bank;
  result.first = header.first;
  result.last = header.last;
  result.offset = header.offset;
  result.end = header.end;
  result.head.assign(kept.begin(), kept.begin() + header.headLength);
  result.tail.assign(kept.begin() + header.headLength, kept.end());
  return result;
}

void tFlashRecovery::store(const tKeptFlashBytes& kept) const {
  if (!enabled()) return;
  tKeptHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.bank = kept.bank;
  header.first = kept.first;
  header.last = kept.last;
  header.offset = kept.offset;
  header.end = kept.end;
  header.headLength = static_cast<uint32_t>(kept.head.size());
  header.tailLength = static_cast<uint32_t>(kept.tail.size());
  std::vector<uint8_t> bytes = kept.head;
  bytes.insert(bytes.end(), kept.tail.begin(), kept.tail.end());
  header.crc = checksumOf(header, bytes);
  bytes.insert(bytes.begin(), reinterpret_cast<const uint8_t*>(&header),
               reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  // Written whole under a temporary name, flushed, then renamed: the file is there whole or
  // not at all.
  const std::string temporary = name_ + ".new";
  std::string error;
  emu::tStateFile file = folder_.createFile(temporary, error);
  uint32_t code = 0;
  bool written = file.isOpen();
  if (written && !emu::writeWhole(file.native(), 0, bytes.data(), bytes.size(), code)) {
    written = false;
    error = folder_.failure("write", temporary, code);
  }
  if (written && (!file.flushToDisk() || !file.close())) {
    written = false;
    error = folder_.failure("write", temporary, emu::lastSystemError());
  }
  if (written && folder_.rename(temporary, name_, error)) return;
  std::string ignored;
  folder_.remove(temporary, ignored);
  throw tToolError(
      "nothing was cleared: the bytes that flash update keeps could not be saved "
      "first: " +
      error);
}

void tFlashRecovery::remove() const {
  std::string error;
  if (enabled()) folder_.remove(name_, error);
}

}  // namespace kqvexilbdu::tool
