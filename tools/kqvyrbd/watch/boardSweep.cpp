#include "tools/kqvyrbd/watch/boardSweep.h"

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/identityRegisters.h"
#include "tools/kqvyrbd/board/readings.h"
#include "tools/kqvyrbd/library/boardModel.h"

namespace kqvexilbdu::tool::watch {
namespace {

eQuantity quantityOf(eSensor sensor) {
  switch (sensor) {
    case eSensor::kTemperature:
      return eQuantity::kTemperature;
    case eSensor::kPower:
      return eQuantity::kPower;
    case eSensor::kFrequency:
      break;
  }
  return eQuantity::kFrequency;
}

// The library's answers that mean the board is not (or no longer) reachable.
bool boardGone(int32_t status) {
  return status == KQVYRBD_STATUS_BOARD_NOT_FOUND || status == KQVYRBD_STATUS_DEVICE_REMOVED;
}

class tBoardReader {
 public:
  tBoardReader(uint32_t rin, int64_t unixMs) : unixMs_(unixMs) { readings_.rin = rin; }

  // Keeps one sample; false when the board is gone, after which nothing more is read.
  bool keep(eQuantity quantity, uint32_t channel, double value, int32_t status) {
    readings_.samples.push_back({quantity, channel, {unixMs_, value, status}});
    if (status < 0) readings_.failures.push_back(status);
    if (boardGone(status)) readings_.present = false;
    return readings_.present;
  }

  bool readSensors() {
    for (const tChannel channel : allChannels()) {
      const tReading reading = takeReading(readings_.rin, channel);
      if (!keep(quantityOf(channel.sensor), channel.channel, reading.value, reading.status)) {
        return false;
      }
      if (channel.sensor == eSensor::kFrequency) {
        // The same call's answer: its failure is counted once, with the frequency.
        readings_.samples.push_back({eQuantity::kClockDetected,
                                     channel.channel,
                                     {unixMs_, reading.detected ? 1.0 : 0.0, reading.status}});
      }
    }
    return true;
  }

  bool readHealth() {
    uint32_t status = 0;
    int32_t code = kqVyrBD_readBar32(readings_.rin, emu::board::kRegBoardStatus, &status);
    const bool shutdown = (status & emu::board::kStatusThermalShutdown) != 0;
    if (!keep(eQuantity::kThermalShutdown, 0, shutdown ? 1.0 : 0.0, code)) return false;
    uint32_t threshold = 0;
    code = kqVyrBD_readBar32(readings_.rin, emu::board::kRegShutdownThreshold, &threshold);
    if (!keep(eQuantity::kShutdownThreshold, 0, threshold, code)) return false;
    uint32_t faults = 0;
    code = kqVyrBD_readBar32(readings_.rin, emu::board::kRegSensorFaults, &faults);
    return keep(eQuantity::kSensorFaults, 0, faults, code);
  }

  void readIdentity() {
    for (const tNamedRegister& entry : kIdentityRegisters) {
      tRegisterReading reading{entry.name};
      reading.status = kqVyrBD_readBar32(readings_.rin, entry.offset, &reading.value);
      if (reading.status < 0) readings_.failures.push_back(reading.status);
      readings_.identity.push_back(reading);
      if (boardGone(reading.status)) {
        readings_.present = false;
        return;
      }
    }
  }

  tBoardReadings take() { return std::move(readings_); }

 private:
  const int64_t unixMs_;
  tBoardReadings readings_;
};

}  // namespace

tBoardReadings readBoard(uint32_t rin, int64_t unixMs, bool readRegisters) {
  tBoardReader reader(rin, unixMs);
  if (reader.readSensors() && readRegisters && reader.readHealth()) reader.readIdentity();
  return reader.take();
}

}  // namespace kqvexilbdu::tool::watch
