#include "sim/boardStateFile.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/pageFile.h"

namespace kqvexilbdu::emu {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStateFileName = "board.txt";
constexpr const char* kSdramFileName = "sdram.pages";
constexpr const char* kFlashFileName = "flash.pages";
constexpr const char* kFirstLine = "kqvyrbd simulated board state, format 1";

// One line of board.txt: a name and a value of the state, read and written as u64.
struct tField {
  std::string name;
  std::function<uint64_t(const tBoardState&)> get;
  std::function<void(tBoardState&, uint64_t)> set;
  uint64_t largest;
};

template <typename tValue>
tField field(const char* name, tValue tBoardState::*member) {
  return {name, [member](const tBoardState& state) { return uint64_t(state.*member); },
          [member](tBoardState& state, uint64_t value) { state.*member = tValue(value); },
          std::is_same_v<tValue, bool> ? 1 : uint64_t(std::numeric_limits<tValue>::max())};
}

std::vector<tField> stateFields() {
  std::vector<tField> fields = {
      {"rin", [](const tBoardState& s) { return uint64_t{s.identity.rin}; },
       [](tBoardState& s, uint64_t v) { s.identity.rin = uint32_t(v); }, UINT32_MAX},
      {"serialNumber", [](const tBoardState& s) { return s.identity.serialNumber; },
       [](tBoardState& s, uint64_t v) { s.identity.serialNumber = v; }, UINT64_MAX},
      field("keyDigest", &tBoardState::keyDigest),
      field("clock", &tBoardState::clock),
      field("shutdownThreshold", &tBoardState::shutdownThreshold),
      field("thermalShutdown", &tBoardState::thermalShutdown),
      field("cpldVersion", &tBoardState::cpldVersion),
      field("imageSource", &tBoardState::imageSource),
      field("imageVersion", &tBoardState::imageVersion),
      field("reconfigurationCount", &tBoardState::reconfigurationCount),
      field("sensorFaults", &tBoardState::sensorFaults),
  };
  for (size_t index = 0; index < board::kScratchCount; ++index) {
    fields.push_back({"scratch" + std::to_string(index),
                      [index](const tBoardState& s) { return uint64_t{s.scratch[index]}; },
                      [index](tBoardState& s, uint64_t v) { s.scratch[index] = uint32_t(v); },
                      UINT32_MAX});
  }
  return fields;
}

bool fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

// Writes `write(path)` to a temporary file and renames it over `path`.
bool replaceFile(const fs::path& path, const std::function<bool(const std::string&)>& write) {
  const fs::path temporary = path.string() + ".tmp";
  if (!write(temporary.string())) return false;
  std::error_code failure;
  fs::rename(temporary, path, failure);
  return !failure;
}

bool writeStateText(const std::string& path, const tBoardState& state) {
  std::ofstream file(path, std::ios::trunc);
  file << kFirstLine << '\n';
  for (const tField& entry : stateFields()) file << entry.name << ' ' << entry.get(state) << '\n';
  file.flush();
  return static_cast<bool>(file);
}

bool readStateText(const std::string& path, tBoardState& state, std::string& error) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line) || line != kFirstLine) {
    error = path + ": not a simulated board state";
    return false;
  }
  const std::vector<tField> fields = stateFields();
  std::vector<bool> seen(fields.size(), false);
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string name, text;
    words >> name >> text;
    uint64_t value = 0;
    const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), value);
    size_t index = 0;
    while (index < fields.size() && fields[index].name != name) ++index;
    if (index == fields.size() || seen[index] || parsed != std::errc{} ||
        end != text.data() + text.size() || value > fields[index].largest) {
      error = path + ": bad line \"" + line + "\"";
      return false;
    }
    fields[index].set(state, value);
    seen[index] = true;
  }
  for (size_t index = 0; index < fields.size(); ++index) {
    if (!seen[index]) {
      error = path + ": no " + fields[index].name;
      return false;
    }
  }
  return true;
}

bool loadMemory(const fs::path& path, tSparseMemory& memory, std::string& error) {
  std::error_code failure;
  if (!fs::exists(path, failure)) return true;  // nothing was in use
  return loadPages(path.string(), memory, error);
}

}  // namespace

bool hasSavedBoardState(const std::string& directory) {
  std::error_code failure;
  return fs::exists(fs::path(directory) / kStateFileName, failure);
}

bool saveBoardState(const std::string& directory, const tBoardState& state,
                    const tSparseMemory& sdram, const tSparseMemory& flash, std::string* error) {
  const fs::path base(directory);
  std::error_code failure;
  fs::create_directories(base, failure);
  if (failure) return fail(error, "cannot create " + directory + ": " + failure.message());
  std::string message;
  const auto pages = [&message](const tSparseMemory& memory) {
    return
        [&message, &memory](const std::string& path) { return savePages(path, memory, message); };
  };
  if (!replaceFile(base / kSdramFileName, pages(sdram)) ||
      !replaceFile(base / kFlashFileName, pages(flash)) ||
      !replaceFile(base / kStateFileName,
                   [&state](const std::string& path) { return writeStateText(path, state); })) {
    return fail(error, message.empty() ? "cannot write the state in " + directory : message);
  }
  return true;
}

bool loadBoardState(const std::string& directory, tBoardState& state, tSparseMemory& sdram,
                    tSparseMemory& flash, std::string* error) {
  const fs::path base(directory);
  tBoardState loaded;
  tSparseMemory loadedSdram(sdram.size(), sdram.blankByte());
  tSparseMemory loadedFlash(flash.size(), flash.blankByte());
  std::string message;
  if (!readStateText((base / kStateFileName).string(), loaded, message) ||
      !loadMemory(base / kSdramFileName, loadedSdram, message) ||
      !loadMemory(base / kFlashFileName, loadedFlash, message)) {
    return fail(error, message);
  }
  state = loaded;
  sdram = std::move(loadedSdram);
  flash = std::move(loadedFlash);
  return true;
}

}  // namespace kqvexilbdu::emu
