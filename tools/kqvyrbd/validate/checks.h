// The checks of `validate`, each in the file of its concern: the board's selection and
// identity (identityChecks.cpp), its readings and thermal state (sensorChecks.cpp,
// thermalChecks.cpp), SDRAM (sdramCheck.cpp) and flash (flashCheck.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "tools/kqvyrbd/validate/check.h"

namespace kqvexilbdu::tool {

tCheckResult checkSelection(tBoardUnderTest& board);
tCheckResult checkIdentity(tBoardUnderTest& board);
tCheckResult checkTemperature(tBoardUnderTest& board);
tCheckResult checkPower(tBoardUnderTest& board);
tCheckResult checkFrequency(tBoardUnderTest& board);
tCheckResult checkThermal(tBoardUnderTest& board);
tCheckResult checkSensorFaults(tBoardUnderTest& board);
tCheckResult checkSdram(tBoardUnderTest& board);
tCheckResult checkFlash(tBoardUnderTest& board);

// "-420008 kDriverStatusThermalShutdown": a status as a check's text names it.
std::string statusWords(int32_t code);
// "0x1D0FC0DE".
std::string hexWord(uint64_t value, int digits = 8);
// A check of the register map on a board whose map the tool does not know.
tCheckResult skippedOnRealBoard();

}  // namespace kqvexilbdu::tool
