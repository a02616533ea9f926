#include "tools/kqvyrbd/board/keptBytes.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/checksum/crc32.h"
#include "base/text/environmentText.h"
#include "base/text/shownText.h"
#include "tools/kqvyrbd/library/simulatedBoards.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// Where the machine's boards keep the files: the user's cache folder.
std::string cacheFolder(const char* keeper) {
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
  throw tToolError(std::string(keeper) +
                   " keeps the bytes it changes in a file, but there is no cache folder for it "
                   "(set XDG_CACHE_HOME or HOME; LOCALAPPDATA on Windows)");
}

}  // namespace

tKeptFolder::tKeptFolder(const tSimulatedBoards* boards, const char* keeper) {
  std::string folder;
  if (boards != nullptr) {
    folder = boards->stateDirectory();
    if (folder.empty()) return;  // boards in memory
  } else {
    folder = cacheFolder(keeper);
  }
  std::string error;
  if (!emu::tStateFolder::open(folder, true, folder_, error)) throw tToolError(error);
}

std::optional<std::vector<uint8_t>> tKeptFolder::load(const std::string& name,
                                                      uint64_t largest) const {
  if (!enabled() || folder_.entryOf(name) == emu::eEntry::kMissing) return std::nullopt;
  std::string error;
  const emu::tStateFile file = folder_.openFile(name, emu::eAccess::kRead, error);
  if (!file.isOpen()) throw tToolError(error);
  std::vector<uint8_t> bytes(static_cast<size_t>(largest) + 1);
  uint32_t code = 0;
  const int64_t got = emu::readAt(file.native(), 0, bytes.data(), bytes.size(), code);
  if (got < 0) throw tToolError(folder_.failure("read", name, code));
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

bool tKeptFolder::store(const std::string& name, std::span<const uint8_t> bytes,
                        std::string& error) const {
  const std::string temporary = name + ".new";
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
  if (written && folder_.rename(temporary, name, error)) return true;
  std::string ignored;
  folder_.remove(temporary, ignored);
  return false;
}

void tKeptFolder::remove(const std::string& name) const {
  std::string error;
  if (enabled()) folder_.remove(name, error);
}

uint32_t keptChecksum(std::span<const uint8_t> header, std::span<const uint8_t> bytes) {
  return emu::crc32(emu::crc32(0, header), bytes);
}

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

}  // namespace

tFlashRecovery::tFlashRecovery(const tCommandContext& context, uint32_t rin, uint32_t bank)
    : folder_(context.simulatedBoards(), "flash update"),
      name_("flash-update-rin" + std::to_string(rin) + "-bank" + std::to_string(bank) + ".kept") {}

std::optional<tKeptFlashBytes> tFlashRecovery::load() const {
  const auto loaded = folder_.load(name_, kLargestFile);
  if (!loaded) return std::nullopt;
  const std::vector<uint8_t>& bytes = *loaded;
  tKeptHeader header{};
  if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
  const std::vector<uint8_t> kept(bytes.begin() + std::min(bytes.size(), sizeof header),
                                  bytes.end());
  if (bytes.size() < sizeof header || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      uint64_t{header.headLength} + header.tailLength != kept.size() ||
      keptChecksumOf(header, kept) != header.crc) {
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
  header.crc = keptChecksumOf(header, bytes);
  bytes.insert(bytes.begin(), reinterpret_cast<const uint8_t*>(&header),
               reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  std::string error;
  if (folder_.store(name_, bytes, error)) return;
  throw tToolError(
      "nothing was cleared: the bytes that flash update keeps could not be saved "
      "first: " +
      error);
}

void tFlashRecovery::remove() const { folder_.remove(name_); }

}  // namespace kqvexilbdu::tool
