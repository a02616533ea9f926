// Flash: the first sector of each bank, read twice, gives the same bytes both times.
// Nothing is written to flash.
#include <vector>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/transfer.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {

tCheckResult checkFlash(tBoardUnderTest& unit) {
  constexpr uint32_t kSector = emu::board::kFlashSectorSize;
  std::vector<uint8_t> first(kSector), second(kSector);
  for (uint32_t bank = 0; bank < emu::board::kFlashBankCount; ++bank) {
    for (auto* buffer : {&first, &second}) {
      const int32_t status = kqVyrBD_readFlash(unit.rin, 0, bank, buffer->data(), kSector, 0);
      if (status < 0) return failed("bank " + std::to_string(bank) + ": " + statusWords(status));
    }
    tComparison comparison;
    compareBytes(first, second, 0, comparison);
    if (!comparison.same()) {
      return failed("bank " + std::to_string(bank) + ": two reads of its first sector differ in " +
                    std::to_string(comparison.differingBytes) + " bytes, the first at offset " +
                    hexWord(comparison.firstDifference));
    }
  }
  return passed("banks 0 to " + std::to_string(emu::board::kFlashBankCount - 1) + ": the first " +
                std::to_string(kSector / 1024) + " KiB sector of each read twice, the same bytes");
}

}  // namespace kqvexilbdu::tool
