// The steps that the flash commands share: where in flash (the two flash parameters), the
// transfers in chunks, the read-back that verifies a write, and the update that clears,
// writes and verifies in one go.
#pragma once

#include <cstdint>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/board/transfer.h"
#include "tools/kqvyrbd/library/boardModel.h"

namespace kqvexilbdu::tool {

struct tFlashPlace {
  uint32_t offset, bank;
};

tFlashPlace flashPlace(const tArguments& arguments);
void reportPlace(iReport& report, const tFlashPlace& place);

// A tUsageError when `length` bytes at the place leave a simulated board's bank (on real
// boards: when they pass the end of the 32-bit offsets).
void checkFlashFits(const tCommandContext& context, const tFlashPlace& place, uint64_t length);

tTransferResult receiveFlash(uint32_t rin, const tFlashPlace& place, uint64_t length, uint8_t flag,
                             tProgress& progress, const tDeliverChunk& deliver);

// Writes the upload's input: in chunks, or in one call when `flag2` asks the driver to erase
// what the call touches (chunks would erase each other's sectors).
tTransferResult writeFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place,
                           uint8_t flag, uint8_t flag2);

// Reads back what the upload wrote and compares; reports "interrupted" for the write and
// the read-back together (the write reported only its "bytesMoved"), "verified", and on a
// difference its first offset and size, then throws tToolError (exit 2).
void verifyFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place);

// Clears the sectors of the range, keeping the bytes outside it, writes the input and
// verifies it. False when a call failed before the read-back (its status is reported).
bool updateFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place, uint8_t flag);

}  // namespace kqvexilbdu::tool
