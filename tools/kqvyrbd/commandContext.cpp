#include "tools/kqvyrbd/commandContext.h"

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/dataFiles.h"
#include "tools/kqvyrbd/statusText.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

tReadBuffer::tReadBuffer(uint32_t length) : length_(length) {
  // Never null, also for a read of 0 bytes: the library refuses a null buffer.
  bytes_.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(length, 1), 1)));
  if (!bytes_) {
    throw tToolError("not enough memory for a read of " + std::to_string(length) + " bytes");
  }
}

tSimulatedBoards& tCommandContext::boards() {
  if (boards_ == nullptr) throw tToolError("this command works without boards");
  return *boards_;
}

std::optional<uint32_t> tCommandContext::selectBoard() {
  if (!arguments_.has("--serial")) {
    const uint32_t rin = arguments_.number32("--rin");
    report_.field("rin", tValue::count(rin));
    return rin;
  }
  const uint64_t serial = arguments_.number("--serial", UINT64_MAX);
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(serial, &rin);
  report_.field("serialNumber", tValue::identifier(serial));
  if (status < 0) {
    reportStatus(status);
    return std::nullopt;
  }
  report_.field("rin", tValue::count(rin));
  if (status != 0) reportStatus(status, "searchStatus");
  return rin;
}

void tCommandContext::reportStatus(int32_t code, std::string_view name) {
  report_.field(name, tValue::status(code));
  noteStatus(code);
}

void tCommandContext::noteStatus(int32_t code) noexcept { worst_ = mergeStatus(worst_, code); }

void tCommandContext::readKey(tKey& key) const { tool::readKey(arguments_, key); }

bool tCommandContext::prepareUpload(tUpload& upload) {
  upload.data = readInput();
  readKey(upload.key);
  const auto rin = selectBoard();
  if (!rin) return false;
  upload.rin = *rin;
  return true;
}

std::vector<uint8_t> tCommandContext::readInput(std::string_view option) const {
  const std::string_view path = arguments_.requiredText(option);
  if (path == "-" && arguments_.has("--key-prompt")) {
    throw tUsageError("the data and the key prompt cannot both come from stdin");
  }
  auto data = readInputFile(path, UINT32_MAX);
  if (data.empty()) {
    throw tUsageError((path == "-" ? std::string("stdin") : "'" + std::string(path) + "'") +
                      " is empty: there is nothing to send");
  }
  return data;
}

void tCommandContext::checkReadDestination(uint64_t length) const {
  if (!arguments_.has("--out") && length > kMaxDumpLength) {
    throw tUsageError("a read of more than " + std::to_string(kMaxDumpLength) +
                      " bytes needs --out FILE");
  }
}

void tCommandContext::deliverData(std::span<const uint8_t> data, uint64_t address) {
  if (const auto path = arguments_.text("--out")) {
    writeOutputFile(*path, data);
    report_.field("out", tValue::text(*path == "-" ? std::string("stdout") : std::string(*path)));
    report_.field("bytes", tValue::count(data.size()));
    return;
  }
  report_.bytes("data", data, address);
}

}  // namespace kqvexilbdu::tool
