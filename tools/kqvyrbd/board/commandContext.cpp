#include "tools/kqvyrbd/board/commandContext.h"

#include <cstdio>
#include <filesystem>

#include "base/driver/driverStatus.h"
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

tReadBuffer::tReadBuffer(uint32_t length) : length_(length) {
  // Never null, also for a read of 0 bytes: the library refuses a null buffer.
  bytes_.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(length, 1), 1)));
  if (!bytes_) {
    throw tToolError("not enough memory for a read of " + std::to_string(length) + " bytes");
  }
}

std::optional<uint32_t> tCommandContext::selectBoard(bool quiet) {
  selected_ = findBoard(quiet);
  return selected_;
}

std::optional<uint32_t> tCommandContext::findBoard(bool quiet) {
  if (!arguments_.has(opt::kSerial)) {
    if (!arguments_.has(opt::kRin)) return onlyBoard(quiet);
    const uint32_t rin = arguments_.number32(opt::kRin);
    if (!quiet) report_.field("rin", tValue::count(rin));
    return rin;
  }
  const uint64_t serial = arguments_.number(opt::kSerial, UINT64_MAX);
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(serial, &rin);
  if (!quiet || status < 0) report_.field("serialNumber", tValue::identifier(serial));
  if (status < 0) {
    reportStatus(status);
    return std::nullopt;
  }
  if (!quiet) report_.field("rin", tValue::count(rin));
  if (status != 0) reportStatus(status, "searchStatus");
  return rin;
}

namespace {

// "1, 2 and 3": the RINs of the boards a command could mean.
std::string rinList(const std::vector<uint32_t>& rins) {
  constexpr size_t kShown = 16;
  std::string text;
  for (size_t i = 0; i < rins.size() && i < kShown; ++i) {
    if (i != 0) text += i + 1 == rins.size() ? " and " : ", ";
    text += std::to_string(rins[i]);
  }
  if (rins.size() > kShown) text += " and " + std::to_string(rins.size() - kShown) + " more";
  return text;
}

}  // namespace

// Peer tools use the only board there is; with several, guessing one could change the wrong
// board, so the command line must name it.
std::optional<uint32_t> tCommandContext::onlyBoard(bool quiet) {
  std::vector<uint32_t> rins;
  for (const auto& board : listBoards(boards_)) {
    if (board.status >= 0) rins.push_back(board.rin);
  }
  if (rins.size() > 1) {
    throw tUsageError(std::to_string(rins.size()) + " boards are present (RINs " + rinList(rins) +
                      "): give --rin N or --serial S to choose one");
  }
  if (rins.empty()) {
    report_.note("no boards found");
    reportStatus(KQVYRBD_STATUS_BOARD_NOT_FOUND);
    return std::nullopt;
  }
  if (!quiet) report_.field("rin", tValue::count(rins.front()));
  return rins.front();
}

void tCommandContext::reportStatus(int32_t code, std::string_view name) {
  report_.field(name, tValue::status(code));
  noteStatus(code);
  // A simulated board that could not keep a change knows why (a full disk, a read-only
  // state): the cause goes with its status.
  if (code == emu::kDriverStatusStorageFault && boards_ != nullptr) {
    const std::string cause = boards_->storageProblem();
    if (!cause.empty()) report_.note(cause);
  }
  if (code == emu::kDriverStatusThermalShutdown) {
    report_.note(thermalShutdownWayOut(selected_.value_or(1), boards_ != nullptr));
  }
}

void tCommandContext::noteStatus(int32_t code) noexcept { worst_ = mergeStatus(worst_, code); }

void tCommandContext::readKey(tKey& key) const { tool::readKey(arguments_, key); }

bool tCommandContext::prepareUpload(tUpload& upload) {
  if (!upload.input) openInput(upload.input);
  readKey(upload.key);
  const auto rin = selectBoard();
  if (!rin) return false;
  upload.rin = *rin;
  return true;
}

namespace {

std::string_view inputPath(const tArguments& arguments) {
  const std::string_view path = arguments.requiredText(opt::kIn);
  if (path == "-" && arguments.has(opt::kKeyPrompt)) {
    throw tUsageError("the data and the key prompt cannot both come from stdin");
  }
  if (path == "-" && arguments.text(opt::kKeyFile) == "-") {
    throw tUsageError("the data and the key cannot both come from stdin: put one in a file");
  }
  return path;
}

}  // namespace

void tCommandContext::openInput(std::optional<tInputData>& input) const {
  input.emplace(inputPath(arguments_), UINT32_MAX, "one call");
}

void tCommandContext::openInput(std::optional<tInputData>& input,
                                const tBoardMemory& memory) const {
  // A real board's sizes are its driver's to check: only a call's length limits its input.
  const std::optional<uint64_t> size = boardModel().sizeOf(memory);
  if (!size) return openInput(input);
  input.emplace(
      inputPath(arguments_), *size,
      std::string("a simulated board's ") + memory.name + " (" + mebibytes(memory.size) + ")");
}

void tCommandContext::checkFits(const tBoardMemory& memory, uint64_t address,
                                uint64_t length) const {
  const std::optional<uint64_t> size = boardModel().sizeOf(memory);
  if (!size) return checkAddresses(address, length);
  if (address <= *size && length <= *size - address) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "%llu bytes at 0x%llX do not fit: a simulated board's %s is %llu bytes "
                "(%s, 0x0 to 0x%llX)",
                static_cast<unsigned long long>(length), static_cast<unsigned long long>(address),
                memory.name, static_cast<unsigned long long>(memory.size),
                mebibytes(memory.size).c_str(), static_cast<unsigned long long>(memory.size - 1));
  throw tUsageError(text);
}

void tCommandContext::checkAddresses(uint64_t address, uint64_t length) const {
  constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
  if (address <= kAddressSpace && length <= kAddressSpace - address) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "%llu bytes at 0x%llX do not fit: the library's addresses and offsets are 32 "
                "bits (0x0 to 0xFFFFFFFF)",
                static_cast<unsigned long long>(length), static_cast<unsigned long long>(address));
  throw tUsageError(text);
}

void tCommandContext::checkReadDestination(uint64_t length) const {
  const auto out = arguments_.text(opt::kOut);
  if (!out && length > kMaxDumpLength) {
    throw tUsageError("a read of more than " + std::to_string(kMaxDumpLength) +
                      " bytes needs --out FILE");
  }
  // Known before the board is asked: a directory can never take the data.
  std::error_code failure;
  const std::u8string name(out.value_or("-").begin(), out.value_or("-").end());
  if (out && *out != "-" && std::filesystem::is_directory(std::filesystem::path(name), failure)) {
    throw tUsageError("--out " + fileDisplayName(*out, "stdout") +
                      " is a directory: give the name of a file (in it or elsewhere)");
  }
}

}  // namespace kqvexilbdu::tool
