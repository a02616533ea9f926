// Board monitoring: frequency counters, temperature, power, and the temperature
// shutdown threshold.
#include "include/kqVyrBDu.h"
#include "source/user/client.h"
#include "source/user/keyDigest.h"

namespace kqvexilbdu {
namespace {

// A counter reading outside these bounds (both accepted) is no valid frequency.
constexpr uint32_t kFrequencyMin = 2000;
constexpr uint32_t kFrequencyMax = 333330000;
static_assert(kFrequencyMin == KQVYRBD_FREQUENCY_MIN && kFrequencyMax == KQVYRBD_FREQUENCY_MAX);

constexpr uint32_t kThresholdMax = 120;
static_assert(kThresholdMax == KQVYRBD_THRESHOLD_MAX);

// The driver reports temperature and power in thousandths: an exact conversion to double,
// then one division under the default rounding.
double fromThousandths(int32_t thousandths) noexcept {
  return static_cast<double>(thousandths) / 1000.0;
}

// Both outputs are written whatever the record holds; the reading is 0 when no reply
// came. A reading that came with an error is delivered but not detected; a zero reading
// is no error, only not detected.
void readFrequencyCounter(tInterfaceProxy_iVexilBD& board, uint32_t channel, uint32_t& frequency,
                          uint8_t& detected, tStatusRecord& record) {
  const uint32_t reading = board.readFpgaFrequencyCounter(channel, record);
  frequency = reading;
  if (record.holdsError() || reading == 0) {
    detected = 0;
    return;
  }
  detected = 1;
  // The record holds 0 or a warning here, so the range error always takes its place.
  if (reading < kFrequencyMin || reading > kFrequencyMax) {
    KQVYRBD_MERGE(record, kVyrStatusFrequencyOutOfRange, kClientFileName);
  }
}

}  // namespace
}  // namespace kqvexilbdu

using kqvexilbdu::callBoard;
using kqvexilbdu::keyDigest;
using kqvexilbdu::tArgumentTests;
using kqvexilbdu::tInterfaceProxy_iVexilBD;
using kqvexilbdu::tStatusRecord;

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readFpgaFrequencyCounter(uint32_t rin, uint32_t channel,
                                                                  uint32_t* frequency,
                                                                  uint8_t* detected) {
  return callBoard(
      rin,
      [&](tArgumentTests& test) {
        return test.require(frequency != nullptr) && test.require(detected != nullptr);
      },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        kqvexilbdu::readFrequencyCounter(board, channel, *frequency, *detected, record);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readTemperature(uint32_t rin, uint32_t channel,
                                                         double* temperature) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(temperature != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        int32_t reading = 0;  // sent to the driver as well; always 0
        board.readTemperature(channel, &reading, record);
        *temperature = kqvexilbdu::fromThousandths(reading);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_readPower(uint32_t rin, uint32_t channel, double* power) {
  return callBoard(
      rin, [&](tArgumentTests& test) { return test.require(power != nullptr); },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        int32_t reading = 0;  // sent to the driver as well; always 0
        board.readPower(channel, &reading, record);
        *power = kqvexilbdu::fromThousandths(reading);
      });
}

extern "C" int32_t KQVYRBDU_CALL kqVyrBD_writeTemperatureShutdownThreshold(uint32_t rin,
                                                                           uint32_t threshold,
                                                                           const char* key) {
  return callBoard(
      rin,
      [&](tArgumentTests& test) {
        return test.require(threshold <= kqvexilbdu::kThresholdMax) && test.require(key != nullptr);
      },
      [&](tInterfaceProxy_iVexilBD& board, tStatusRecord& record) {
        board.writeTemperatureShutdownThreshold(threshold, keyDigest(key), record);
      });
}
