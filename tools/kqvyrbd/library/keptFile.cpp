#include "tools/kqvyrbd/library/keptFile.h"

#include <cstdlib>

#include "base/checksum/crc32.h"
#include "base/text/environmentText.h"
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

}  // namespace kqvexilbdu::tool
