// The board is found by its RIN and by its serial number, and both lead to the same board;
// its identity registers read.
#include <iterator>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/boardHealth.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {

namespace board = emu::board;

std::string statusWords(int32_t code) { return tValue::status(code).toText(false); }
std::string hexWord(uint64_t value, int digits) { return tValue::hex(value, digits).toText(); }

tCheckResult skippedOnRealBoard() {
  return skipped("the register map is known for simulated boards only");
}

namespace {

// What the board answers about itself when asked by its RIN: the RIN and serial number in
// its registers on a simulated board, a temperature (any board has one) elsewhere.
tCheckResult askByRin(const tBoardUnderTest& unit) {
  if (!unit.simulated) {
    double temperature = 0.0;
    const int32_t status = kqVyrBD_readTemperature(unit.rin, 0, &temperature);
    if (status == KQVYRBD_STATUS_BOARD_NOT_FOUND) {
      return failed("no board answers RIN " + std::to_string(unit.rin));
    }
    return passed({});
  }
  const tRegisterReading rin = readRegister(unit.rin, board::kRegRin);
  const tRegisterReading low = readRegister(unit.rin, board::kRegSerialLow);
  const tRegisterReading high = readRegister(unit.rin, board::kRegSerialHigh);
  for (const auto* reading : {&rin, &low, &high}) {
    if (reading->status < 0) {
      return failed("asked by RIN " + std::to_string(unit.rin) + ": " +
                    statusWords(reading->status));
    }
  }
  const uint64_t serial = uint64_t{high.value} << 32 | low.value;
  if (rin.value != unit.rin || serial != unit.serialNumber) {
    return failed("the board at RIN " + std::to_string(unit.rin) + " says RIN " +
                  std::to_string(rin.value) + ", serial number " + hexWord(serial, 16));
  }
  return passed({});
}

}  // namespace

tCheckResult checkSelection(tBoardUnderTest& unit) {
  const std::string serial = hexWord(unit.serialNumber, 16);
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(unit.serialNumber, &rin);
  if (status < 0) return failed("serial number " + serial + ": " + statusWords(status));
  if (rin != unit.rin) {
    return failed("serial number " + serial + " leads to RIN " + std::to_string(rin) +
                  ", the interface answers RIN " + std::to_string(unit.rin));
  }
  tCheckResult byRin = askByRin(unit);
  if (byRin.verdict != eVerdict::kPass) return byRin;
  std::string measured =
      "RIN " + std::to_string(unit.rin) + " and serial number " + serial + " find the same board";
  if (status > 0) return warned(measured + "; the search answered " + statusWords(status));
  return passed(measured);
}

tCheckResult checkIdentity(tBoardUnderTest& unit) {
  if (!unit.simulated) return skippedOnRealBoard();
  constexpr struct {
    const char* name;
    uint32_t offset;
  } kRegisters[] = {
      {"board id", board::kRegBoardId},           {"firmware", board::kRegFirmwareVersion},
      {"CPLD", board::kRegCpldVersion},           {"image source", board::kRegImageSource},
      {"image version", board::kRegImageVersion},
  };
  tRegisterReading values[std::size(kRegisters)];
  eVerdict verdict = eVerdict::kPass;
  std::string problems;
  for (size_t i = 0; i < std::size(kRegisters); ++i) {
    values[i] = readRegister(unit.rin, kRegisters[i].offset);
    if (values[i].status == 0) continue;
    verdict = worseVerdict(verdict, values[i].status < 0 ? eVerdict::kFail : eVerdict::kWarn);
    problems += std::string(problems.empty() ? "" : "; ") + kRegisters[i].name + " (" +
                hexWord(kRegisters[i].offset, 3) + "): " + statusWords(values[i].status);
  }
  if (verdict == eVerdict::kFail) return failed(problems);
  if (values[0].value != board::kBoardIdValue) {
    return failed("board id " + hexWord(values[0].value) + ", not " +
                  hexWord(board::kBoardIdValue) + ": not this kind of board");
  }
  const uint32_t firmware = values[1].value;
  std::string measured = "board id " + hexWord(values[0].value) + ", firmware " +
                         std::to_string(firmware >> 16) + "." + std::to_string(firmware & 0xFFFF) +
                         ", CPLD " + hexWord(values[2].value) + ", " +
                         imageSourceText(values[3].value) + " image " + hexWord(values[4].value);
  if (verdict == eVerdict::kWarn) return warned(problems + "; " + measured);
  return passed(measured);
}

}  // namespace kqvexilbdu::tool
