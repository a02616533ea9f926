#include "tools/kqvyrbd/board/flashPlace.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "base/text/shownText.h"
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/keptBytes.h"
#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

constexpr uint32_t kSector = emu::board::kFlashSectorSize;

std::string hexOffset(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIX64, value);
  return text;
}

// Reads `length` (at most a sector) bytes at `offset` of the bank into `bytes`; false when
// the read failed (its status is reported, and nothing has been changed).
bool readSmall(tCommandContext& context, uint32_t rin, uint32_t offset, uint32_t bank,
               uint32_t length, std::vector<uint8_t>& bytes) {
  bytes.resize(length);
  if (length == 0) return true;
  const int32_t status = kqVyrBD_readFlash(rin, offset, bank, bytes.data(), length, 0);
  if (status < 0) context.reportStatus(status);
  return status >= 0;
}

int32_t writeSmall(tCommandContext& context, tUpload& upload, uint32_t offset, uint32_t bank,
                   const std::vector<uint8_t>& bytes, uint8_t flag) {
  if (bytes.empty()) return 0;
  const int32_t status =
      kqVyrBD_writeFlash(upload.rin, offset, bank, bytes.data(),
                         static_cast<uint32_t>(bytes.size()), flag, 0, upload.key.text());
  context.noteStatus(status);
  return status;
}

}  // namespace

tFlashPlace flashPlace(const tArguments& arguments) {
  return {arguments.number32(opt::kOffset), arguments.number32(opt::kBank)};
}

void reportPlace(iReport& report, const tFlashPlace& place) {
  report.field("offset", tValue::hex(place.offset));
  report.field("bank", tValue::count(place.bank));
}

void checkFlashFits(const tCommandContext& context, const tFlashPlace& place, uint64_t length) {
  // A real board's banks are its driver's to know.
  const std::optional<uint32_t> banks = context.boardModel().flashBankCount();
  if (banks && place.bank >= *banks) {
    throw tUsageError("bank " + std::to_string(place.bank) +
                      " does not exist: a simulated board has banks 0 to " +
                      std::to_string(*banks - 1));
  }
  context.checkFits(kFlashBank, place.offset, length);
}

tTransferResult receiveFlash(uint32_t rin, const tFlashPlace& place, uint64_t length, uint8_t flag,
                             tProgress& progress, const tDeliverChunk& deliver) {
  return receiveInChunks(
      length, progress,
      [&](uint64_t offset, std::span<uint8_t> buffer, uint32_t& got) {
        got = static_cast<uint32_t>(buffer.size());
        return kqVyrBD_readFlash(rin, static_cast<uint32_t>(place.offset + offset), place.bank,
                                 buffer.data(), got, flag);
      },
      deliver);
}

tTransferResult writeFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place,
                           uint8_t flag, uint8_t flag2) {
  if (flag2 != 0) {
    const auto bytes = upload.whole();
    const tElapsedTime elapsed(context.progressAllowed(), "flash write");
    tTransferResult result;
    result.status =
        kqVyrBD_writeFlash(upload.rin, place.offset, place.bank, bytes.data(),
                           static_cast<uint32_t>(bytes.size()), flag, flag2, upload.key.text());
    if (result.status >= 0) result.moved = bytes.size();
    return result;
  }
  tProgress progress(context.progressAllowed(), "flash write", upload.input->knownLength());
  return sendInChunks(
      *upload.input, progress, [&](uint64_t offset, std::span<const uint8_t> bytes) {
        checkFlashFits(context, {static_cast<uint32_t>(place.offset + offset), place.bank},
                       bytes.size());
        return kqVyrBD_writeFlash(upload.rin, static_cast<uint32_t>(place.offset + offset),
                                  place.bank, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                  flag, 0, upload.key.text());
      });
}

void verifyFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place) {
  const auto wanted = upload.whole();
  tComparison comparison;
  uint64_t at = 0;
  tProgress progress(context.progressAllowed(), "flash read-back", wanted.size());
  const tTransferResult result = receiveFlash(
      upload.rin, place, wanted.size(), 0, progress, [&](std::span<const uint8_t> bytes) {
        compareBytes(upload.input->at(at, bytes.size()), bytes, place.offset + at, comparison);
        at += bytes.size();
      });
  iReport& report = context.report();
  context.reportStatus(result.status, "readBackStatus");
  reportInterruption(report, result, wanted.size(), "read back from flash");
  if (result.status < 0) throw tToolError("the flash could not be read back to verify the write");
  report.field("verified", tValue::flag(comparison.same()));
  if (comparison.same()) return;
  report.field("firstDifference", tValue::hex(comparison.firstDifference));
  report.field("differingBytes", tValue::count(comparison.differingBytes));
  throw tToolError("the flash read back differs from " + upload.input->displayName() + ": " +
                   std::to_string(comparison.differingBytes) +
                   " bytes differ, the first at offset " + hexOffset(comparison.firstDifference) +
                   " of bank " + std::to_string(place.bank));
}

namespace {

// The bytes around the new contents: from an interrupted run of the same update when one
// left them, else read from the board and saved before anything is cleared. False when a
// read failed (its status is reported).
bool keptBytes(tCommandContext& context, const tFlashRecovery& recovery, uint32_t rin,
               tKeptFlashBytes& kept) {
  if (const auto earlier = recovery.load()) {
    if (!earlier->sameUpdate(kept)) {
      throw tToolError("an interrupted flash update of bank " + std::to_string(earlier->bank) +
                       " (offset " + hexOffset(earlier->offset) + ", " +
                       std::to_string(earlier->end - earlier->offset) +
                       " bytes) left the bytes it keeps in " + emu::shownText(recovery.path()) +
                       ": run that update again to finish it, or remove the file when those "
                       "bytes are not needed");
    }
    kept = *earlier;
    context.report().note("finishing an interrupted update with the bytes it kept in " +
                          emu::shownText(recovery.path()));
    return true;
  }
  if (!readSmall(context, rin, kept.first, kept.bank, kept.offset - kept.first, kept.head) ||
      !readSmall(context, rin, kept.end, kept.bank, kept.last - kept.end, kept.tail)) {
    return false;
  }
  if (!kept.head.empty() || !kept.tail.empty()) recovery.store(kept);
  return true;
}

// An update stopped while its data was written: the cleared range holds what was written so
// far and is erased after it; the bytes around it are back (their file is gone).
std::string interruptedUpdateAftermath(const tFlashPlace& place, uint64_t end, uint64_t moved) {
  return "the range " + tValue::hex(place.offset + moved).toText() + " to " +
         tValue::hex(end).toText() + " of bank " + std::to_string(place.bank) +
         " is erased now (the bytes around the range were put back); run the same flash update "
         "again to finish it";
}

}  // namespace

bool updateFlash(tCommandContext& context, tUpload& upload, const tFlashPlace& place,
                 uint8_t flag) {
  const uint64_t end = place.offset + upload.whole().size();
  tKeptFlashBytes kept;
  kept.bank = place.bank;
  kept.offset = place.offset;
  kept.end = static_cast<uint32_t>(end);
  kept.first = static_cast<uint32_t>(place.offset / kSector * kSector);
  kept.last = static_cast<uint32_t>((end + kSector - 1) / kSector * kSector);
  // Clearing works on whole sectors: what they hold around the range is kept and put back.
  const tFlashRecovery recovery(context, upload.rin, place.bank);
  if (!keptBytes(context, recovery, upload.rin, kept)) return false;
  iReport& report = context.report();
  int32_t status = 0;
  int32_t written = 0;
  {
    // From the clear until the kept bytes are back, Ctrl-C waits.
    const tInterruptsDeferred deferred;
    {
      const tElapsedTime elapsed(context.progressAllowed(), "flash update: clearing");
      status = kqVyrBD_clearFlash(upload.rin, kept.first, place.bank, kept.last - kept.first, 0,
                                  upload.key.text());
    }
    // The sectors the clear was asked for, beside its status (which says whether it happened).
    report.field("clearOffset", tValue::hex(kept.first));
    report.field("clearLength", tValue::count(kept.last - kept.first, "bytes"));
    report.field("keptBytes", tValue::count(kept.head.size() + kept.tail.size(), "bytes"));
    context.reportStatus(status, "clearStatus");
    if (status < 0) return false;
    // What was kept goes back first, so that an interrupted update loses none of it.
    written = writeSmall(context, upload, kept.first, place.bank, kept.head, flag);
    if (written >= 0) {
      written =
          mergeStatus(written, writeSmall(context, upload, kept.end, place.bank, kept.tail, flag));
    }
    if (written >= 0) recovery.remove();
  }
  tTransferResult result;
  if (written >= 0) result = writeFlash(context, upload, place, flag, 0);
  written = mergeStatus(written, result.status);
  context.reportStatus(written, "writeStatus");
  if (written < 0 || result.interrupted) {
    reportTransfer(report, result, upload.whole().size(), "written to flash",
                   interruptedUpdateAftermath(place, end, result.moved));
    return false;
  }
  reportMoved(report, result);
  verifyFlash(context, upload, place);
  return true;
}

}  // namespace kqvexilbdu::tool
