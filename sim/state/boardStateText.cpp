#include "sim/state/boardStateText.h"

#include <charconv>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text/shownText.h"
#include "sim/hardware/imageFormat.h"

namespace kqvexilbdu::emu {
namespace {

constexpr const char* kTemporaryName = "board.txt.new";
constexpr std::string_view kFirstLinePrefix = "kqvyrbd simulated board state, format ";
constexpr std::string_view kChecksumName = "crc32 ";
// Far more than a state takes; a larger file is not one.
constexpr size_t kLargestStateText = 16 * 1024;

// One line of board.txt: a name and a value of the state, read and written as u64.
struct tField {
  std::string name;
  std::function<uint64_t(const tBoardState&)> get;
  std::function<void(tBoardState&, uint64_t)> set;
  uint64_t largest;
  bool inPageFileFormat = true;  // false: a state of format 1 may lack it (it reads 0)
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
  fields.back().inPageFileFormat = false;
  for (size_t index = 0; index < board::kScratchCount; ++index) {
    fields.push_back({"scratch" + std::to_string(index),
                      [index](const tBoardState& s) { return uint64_t{s.scratch[index]}; },
                      [index](tBoardState& s, uint64_t v) { s.scratch[index] = uint32_t(v); },
                      UINT32_MAX});
  }
  return fields;
}

uint32_t crcOf(std::string_view text) {
  return crc32(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string stateText(const tBoardState& state) {
  std::string text = std::string(kFirstLinePrefix) + "3\n";
  for (const tField& entry : stateFields()) {
    text += entry.name + ' ' + std::to_string(entry.get(state)) + '\n';
  }
  return text + std::string(kChecksumName) + std::to_string(crcOf(text)) + '\n';
}

bool readWhole(const tStateFolder& folder, std::string& text, std::string& error) {
  const tStateFile file = folder.openFile(kStateFileName, eAccess::kRead, error);
  if (!file.isOpen()) return false;
  text.resize(kLargestStateText + 1);
  uint32_t code = 0;
  const int64_t got = readAt(file.native(), 0, text.data(), text.size(), code);
  if (got < 0) {
    error = folder.failure("read", kStateFileName, code);
    return false;
  }
  text.resize(static_cast<size_t>(got));
  if (text.size() > kLargestStateText) {
    error = shownPath(folder.pathOf(kStateFileName)) + ": not a simulated board state (too large)";
    return false;
  }
  return true;
}

// The format named by the first line, or 0 when it names none this program reads.
int formatOf(std::string_view firstLine) {
  if (firstLine.substr(0, kFirstLinePrefix.size()) != kFirstLinePrefix) return 0;
  const std::string_view number = firstLine.substr(kFirstLinePrefix.size());
  return number == "1" || number == "2" || number == "3" ? number[0] - '0' : 0;
}

// The lines after the first, with a format 3 state's checksum line checked and taken off.
bool checkedBody(std::string_view text, int format, std::string_view& body, std::string& error) {
  body = text.substr(text.find('\n') + 1);
  if (format != 3) return true;
  const size_t last = text.rfind(kChecksumName);
  uint32_t stored = 0;
  const std::string_view number =
      last == std::string_view::npos ? "" : text.substr(last + kChecksumName.size());
  const auto [end, parsed] = std::from_chars(number.data(), number.data() + number.size(), stored);
  if (last == std::string_view::npos || (last != 0 && text[last - 1] != '\n') ||
      parsed != std::errc{} || std::string_view(end, number.data() + number.size()) != "\n") {
    error = "no checksum line";
    return false;
  }
  if (crcOf(text.substr(0, last)) != stored) {
    error = "damaged (its checksum does not match)";
    return false;
  }
  body = text.substr(text.find('\n') + 1, last - text.find('\n') - 1);
  return true;
}

bool readFields(std::string_view body, bool pageFiles, tBoardState& state, std::string& error) {
  const std::vector<tField> fields = stateFields();
  std::vector<bool> seen(fields.size(), false);
  while (!body.empty()) {
    const size_t lineEnd = body.find('\n');
    const std::string_view line = body.substr(0, lineEnd);
    body = lineEnd == std::string_view::npos ? std::string_view() : body.substr(lineEnd + 1);
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view text =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    uint64_t value = 0;
    const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), value);
    size_t index = 0;
    while (index < fields.size() && fields[index].name != name) ++index;
    if (index == fields.size() || seen[index] || text.empty() || parsed != std::errc{} ||
        end != text.data() + text.size() || value > fields[index].largest) {
      error = "bad line \"" + shownText(line) + "\"";
      return false;
    }
    fields[index].set(state, value);
    seen[index] = true;
  }
  for (size_t index = 0; index < fields.size(); ++index) {
    if (!seen[index] && (fields[index].inPageFileFormat || !pageFiles)) {
      error = "no " + fields[index].name;
      return false;
    }
  }
  return true;
}

}  // namespace

bool readStateText(const tStateFolder& folder, tBoardState& state, eStateFormat& format,
                   std::string& error) {
  std::string text;
  if (!readWhole(folder, text, error)) return false;
  const std::string place = shownPath(folder.pathOf(kStateFileName)) + ": ";
  const size_t firstEnd = text.find('\n');
  const int number =
      firstEnd == std::string::npos ? 0 : formatOf(std::string_view(text).substr(0, firstEnd));
  // What to do about a damaged state: the board's other files are left as they are.
  const std::string fix = "; put back a copy of the file, or remove the folder " +
                          shownPath(folder.path()) +
                          " to make that board anew (blank SDRAM and flash)";
  if (number == 0) {
    error = place + "not a simulated board state" + fix;
    return false;
  }
  std::string_view body;
  if (!checkedBody(text, number, body, error) || !readFields(body, number == 1, state, error)) {
    error = place + error + fix;
    return false;
  }
  format = static_cast<eStateFormat>(number);
  return true;
}

bool writeStateText(const tStateFolder& folder, const tBoardState& state, std::string& error) {
  const std::string text = stateText(state);
  tStateFile file = folder.createFile(kTemporaryName, error);
  if (!file.isOpen()) return false;
  uint32_t code = 0;
  bool written = writeWhole(file.native(), 0, text.data(), text.size(), code);
  if (!written) error = folder.failure("write", kTemporaryName, code);
  if (!file.close() && written) {
    written = false;
    error = folder.failure("write", kTemporaryName, lastSystemError());
  }
  if (written && folder.rename(kTemporaryName, kStateFileName, error)) return true;
  // The reason stands; removing the temporary file is only tidying up.
  std::string ignored;
  folder.remove(kTemporaryName, ignored);
  return false;
}

}  // namespace kqvexilbdu::emu
