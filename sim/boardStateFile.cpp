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
constexpr const char* kSdramFileName = "sdram.memory";
constexpr const char* kFlashFileName = "flash.memory";
constexpr const char* kFormerSdramFileName = "sdram.pages";
constexpr const char* kFormerFlashFileName = "flash.pages";
constexpr const char* kFirstLine = "kqvyrbd simulated board state, format 2";
constexpr const char* kFormerFirstLine = "kqvyrbd simulated board state, format 1";

// One line of board.txt: a name and a value of the state, read and written as u64.
struct tField {
  std::string name;
  std::function<uint64_t(const tBoardState&)> get;
  std::function<void(tBoardState&, uint64_t)> set;
  uint64_t largest;
  bool inFormerFormat = true;  // false: a state of format 1 may lack it (it reads 0)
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
  fields.back().inFormerFormat = false;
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

// Written to a temporary name and renamed over `path`: the old file or the new one, whole.
bool writeStateText(const fs::path& path, const tBoardState& state) {
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << kFirstLine << '\n';
    for (const tField& entry : stateFields()) {
      file << entry.name << ' ' << entry.get(state) << '\n';
    }
    file.flush();
    if (!file) return false;
  }
  std::error_code failure;
  fs::rename(temporary, path, failure);
  if (failure) fs::remove(temporary, failure);
  return !failure;
}

// `former` tells a state of the earlier format, whose memories are in page files.
bool readStateText(const std::string& path, tBoardState& state, bool& former, std::string& error) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line) || (line != kFirstLine && line != kFormerFirstLine)) {
    error = path + ": not a simulated board state";
    return false;
  }
  former = line == kFormerFirstLine;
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
    if (!seen[index] && (fields[index].inFormerFormat || !former)) {
      error = path + ": no " + fields[index].name;
      return false;
    }
  }
  return true;
}

// A memory of the earlier format is read from its page file (a missing one is blank).
bool loadFormerPages(const fs::path& base, const char* formerFileName, tSparseMemory& memory,
                     std::string& error) {
  const fs::path formerPath = base / formerFileName;
  std::error_code failure;
  return !fs::exists(formerPath, failure) || loadPages(formerPath.string(), memory, error);
}

// Puts both memories in their files, those missing made blank. When either cannot be, the
// files made here go again, so that a refused state is left as it was.
bool keepMemories(const fs::path& base, tSparseMemory& sdram, tSparseMemory& flash,
                  std::string& error) {
  std::error_code failure;
  const fs::path sdramPath = base / kSdramFileName;
  const fs::path flashPath = base / kFlashFileName;
  const bool sdramExisted = fs::exists(sdramPath, failure);
  const bool flashExisted = fs::exists(flashPath, failure);
  if (sdram.keepInFile(sdramPath.string(), error) && flash.keepInFile(flashPath.string(), error)) {
    return true;
  }
  if (!sdramExisted) fs::remove(sdramPath, failure);
  if (!flashExisted) fs::remove(flashPath, failure);
  return false;
}

}  // namespace

bool hasSavedBoardState(const std::string& directory) {
  std::error_code failure;
  return fs::exists(fs::path(directory) / kStateFileName, failure);
}

bool loadBoardState(const std::string& directory, tBoardState& state, tSparseMemory& sdram,
                    tSparseMemory& flash, std::string* error) {
  const fs::path base(directory);
  tBoardState loaded;
  tSparseMemory loadedSdram(sdram.size(), sdram.blankByte());
  tSparseMemory loadedFlash(flash.size(), flash.blankByte());
  std::string message;
  bool former = false;
  // Every file is read before any is written: a state refused for any of them is left as it
  // was.
  if (!readStateText((base / kStateFileName).string(), loaded, former, message) ||
      (former && !loadFormerPages(base, kFormerSdramFileName, loadedSdram, message)) ||
      (former && !loadFormerPages(base, kFormerFlashFileName, loadedFlash, message)) ||
      !keepMemories(base, loadedSdram, loadedFlash, message)) {
    return fail(error, message);
  }
  if (former) {
    if (!writeStateText(base / kStateFileName, loaded)) {
      return fail(error, "cannot convert the state in " + directory);
    }
    std::error_code failure;
    fs::remove(base / kFormerSdramFileName, failure);
    fs::remove(base / kFormerFlashFileName, failure);
  }
  state = loaded;
  sdram = std::move(loadedSdram);
  flash = std::move(loadedFlash);
  return true;
}

bool createBoardState(const std::string& directory, const tBoardState& state, tSparseMemory& sdram,
                      tSparseMemory& flash, std::string* error) {
  const fs::path base(directory);
  std::error_code failure;
  // Files of a board without its board.txt are a damaged state, not a new board: they are
  // refused as they stand, not filled in beside.
  for (const char* name :
       {kSdramFileName, kFlashFileName, kFormerSdramFileName, kFormerFlashFileName}) {
    if (fs::exists(base / name, failure)) {
      return fail(error, (base / name).string() + ": a board's file without its " + kStateFileName);
    }
  }
  fs::create_directories(base, failure);
  if (failure) return fail(error, "cannot create " + directory + ": " + failure.message());
  // Neither memory file is there (see above): any made here go again when the board
  // cannot be kept whole, so that the next run finds a folder it can use.
  std::string message;
  if (!keepMemories(base, sdram, flash, message)) return fail(error, message);
  if (!saveBoardState(directory, state, error)) {
    fs::remove(base / kSdramFileName, failure);
    fs::remove(base / kFlashFileName, failure);
    return false;
  }
  return true;
}

bool saveBoardState(const std::string& directory, const tBoardState& state, std::string* error) {
  if (!writeStateText(fs::path(directory) / kStateFileName, state)) {
    return fail(error, "cannot write the state in " + directory);
  }
  return true;
}

}  // namespace kqvexilbdu::emu
