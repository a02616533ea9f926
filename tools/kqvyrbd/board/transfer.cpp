#include "tools/kqvyrbd/board/transfer.h"

#include <algorithm>

#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

tTransferResult sendInChunks(tInputData& input, tProgress& progress, const tSendChunk& send) {
  tTransferResult result;
  for (;;) {
    if (interruptRequested()) {
      result.interrupted = true;
      break;
    }
    const auto bytes = input.next(kChunkLength);
    if (bytes.empty()) break;
    const int32_t status = send(result.moved, bytes);
    result.status = mergeStatus(result.status, status);
    if (status < 0) break;
    result.moved += bytes.size();
    progress.update(result.moved);
  }
  progress.finish();
  return result;
}

tTransferResult receiveInChunks(uint64_t length, tProgress& progress, const tReceiveChunk& receive,
                                const tDeliverChunk& deliver) {
  tTransferResult result;
  tReadBuffer buffer(static_cast<uint32_t>(std::min<uint64_t>(length, kChunkLength)));
  do {
    if (interruptRequested()) {
      result.interrupted = true;
      break;
    }
    const auto asked =
        static_cast<uint32_t>(std::min<uint64_t>(length - result.moved, kChunkLength));
    uint32_t got = 0;
    const int32_t status = receive(result.moved, {buffer.data(), asked}, got);
    result.status = mergeStatus(result.status, status);
    if (status < 0) break;
    got = std::min(got, asked);
    deliver(buffer.first(got));
    result.moved += got;
    progress.update(result.moved);
    if (got < asked) break;
  } while (result.moved < length);
  progress.finish();
  return result;
}

void endIfInterrupted(const tTransferResult& result, std::optional<uint64_t> total,
                      const std::string& moved, const std::string& aftermath) {
  if (!result.interrupted) return;
  std::string message = "interrupted: " + std::to_string(result.moved);
  if (total) message += " of " + std::to_string(*total);
  message += " bytes were " + moved + " before " + interruptCause() + " stopped the transfer";
  if (!aftermath.empty()) message += "; " + aftermath;
  throw tToolError(message);
}

void reportTransfer(iReport& report, const tTransferResult& result, std::optional<uint64_t> total,
                    const std::string& moved, const std::string& aftermath) {
  reportMoved(report, result);
  reportInterruption(report, result, total, moved, aftermath);
}

void reportMoved(iReport& report, const tTransferResult& result) {
  report.field("bytesMoved", tValue::count(result.moved));
}

void reportInterruption(iReport& report, const tTransferResult& result,
                        std::optional<uint64_t> total, const std::string& moved,
                        const std::string& aftermath) {
  report.field("interrupted", tValue::flag(result.interrupted));
  endIfInterrupted(result, total, moved, aftermath);
}

tDataSink::tDataSink(tCommandContext& context) : context_(context) {
  if (const auto path = context.arguments().text(opt::kOut)) {
    file_ = std::make_unique<tOutputFile>(*path);
  }
}

void tDataSink::write(std::span<const uint8_t> bytes) {
  if (file_) {
    file_->write(bytes);
  } else {
    dump_.insert(dump_.end(), bytes.begin(), bytes.end());
  }
}

void tDataSink::complete(uint64_t address) {
  iReport& report = context_.report();
  if (!file_) {
    report.bytes("data", dump_, address);
    return;
  }
  file_->commit();
  const std::string_view path = *context_.arguments().text(opt::kOut);
  report.field("out", tValue::text(path == "-" ? std::string("stdout") : std::string(path)));
}

void compareBytes(std::span<const uint8_t> wanted, std::span<const uint8_t> found, uint64_t offset,
                  tComparison& comparison) {
  const size_t common = std::min(wanted.size(), found.size());
  const bool equal = std::equal(wanted.begin(), wanted.begin() + common, found.begin());
  for (size_t i = 0; i < common && !equal; ++i) {
    if (wanted[i] == found[i]) continue;
    if (comparison.differingBytes == 0) comparison.firstDifference = offset + i;
    ++comparison.differingBytes;
  }
  if (wanted.size() != found.size()) {
    if (comparison.differingBytes == 0) comparison.firstDifference = offset + common;
    comparison.differingBytes += std::max(wanted.size(), found.size()) - common;
  }
}

}  // namespace kqvexilbdu::tool
