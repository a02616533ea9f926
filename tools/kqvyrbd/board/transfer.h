// Bulk transfers in chunks of a few MiB per library call, so that progress moves and Ctrl-C
// stops the transfer between two calls; and the destination of data read from a board.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/dataFiles.h"
#include "tools/kqvyrbd/output/progress.h"

namespace kqvexilbdu::tool {

inline constexpr uint32_t kChunkLength = 4u << 20;

struct tTransferResult {
  int32_t status = 0;  // the worst status of the calls; the first error ends the transfer
  uint64_t moved = 0;  // bytes the board accepted or gave
  bool interrupted = false;
};

// Sends `input` from its current place in chunks: send(offset, bytes) makes one call.
using tSendChunk = std::function<int32_t(uint64_t offset, std::span<const uint8_t> bytes)>;
tTransferResult sendInChunks(tInputData& input, tProgress& progress, const tSendChunk& send);

// Reads `length` bytes in chunks: receive(offset, buffer, got) makes one call and sets how
// many bytes it gave; a chunk shorter than asked ends the transfer. Each chunk goes to
// `deliver` before the next call.
using tReceiveChunk =
    std::function<int32_t(uint64_t offset, std::span<uint8_t> buffer, uint32_t& got)>;
using tDeliverChunk = std::function<void(std::span<const uint8_t> bytes)>;
tTransferResult receiveInChunks(uint64_t length, tProgress& progress, const tReceiveChunk& receive,
                                const tDeliverChunk& deliver);

// After an interrupted transfer: throws tToolError naming how much was moved of how much
// ("written to SDRAM"), then `aftermath` (what the stop left and how to finish), when given.
// Does nothing for a transfer that ran to its end.
void endIfInterrupted(const tTransferResult& result, std::optional<uint64_t> total,
                      const std::string& moved, const std::string& aftermath = {});
// Reports how much a transfer moved ("bytesMoved") and whether Ctrl-C stopped it
// ("interrupted"), then ends the command as endIfInterrupted does. A transfer that a
// read-back follows reports the first alone (reportMoved), and the read-back the second
// (reportInterruption), so that "interrupted" says whether Ctrl-C stopped either.
void reportTransfer(iReport& report, const tTransferResult& result, std::optional<uint64_t> total,
                    const std::string& moved, const std::string& aftermath = {});
void reportMoved(iReport& report, const tTransferResult& result);
void reportInterruption(iReport& report, const tTransferResult& result,
                        std::optional<uint64_t> total, const std::string& moved,
                        const std::string& aftermath = {});

// Where data read from a board goes: --out FILE (or stdout), written as it arrives and put
// in place only when the read succeeded; without --out, shown as a dump.
class tDataSink {
 public:
  explicit tDataSink(tCommandContext& context);
  void write(std::span<const uint8_t> bytes);
  // Puts a complete read in place and reports it; `address` labels the dump.
  void complete(uint64_t address);

 private:
  tCommandContext& context_;
  std::unique_ptr<tOutputFile> file_;
  std::vector<uint8_t> dump_;
};

// The first difference between what was meant to be written and what was read back.
struct tComparison {
  uint64_t firstDifference = 0;
  uint64_t differingBytes = 0;
  bool same() const noexcept { return differingBytes == 0; }
};
void compareBytes(std::span<const uint8_t> wanted, std::span<const uint8_t> found, uint64_t offset,
                  tComparison& comparison);

}  // namespace kqvexilbdu::tool
