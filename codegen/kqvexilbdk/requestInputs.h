// Input buffers of the iVexilBD requests, byte for byte as the driver reads them.
//
// Each holds the method's arguments in parameter order at natural alignment, then
// `statusIn`, the caller's current status code (0 or a warning). A buffer address is the
// caller's own virtual address as a 64-bit value; the driver reads or fills that memory
// during the request. Alignment gaps are named fields `reservedNN` (NN = offset) so that
// a value-initialised input has every byte defined; the driver gives them no meaning.
// getSerialNum sends no input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/kqvexilbdk/wireLayout.h"

namespace kqvexilbdu {

struct tGetRinInput {
  int32_t statusIn;
};
static_assert(sizeof(tGetRinInput) == 4 && isWireLayout<tGetRinInput>);
static_assert(offsetof(tGetRinInput, statusIn) == 0);

struct tReadFpgaFrequencyCounterInput {
  uint32_t channel;
  int32_t statusIn;
};
static_assert(sizeof(tReadFpgaFrequencyCounterInput) == 8 &&
              isWireLayout<tReadFpgaFrequencyCounterInput>);
static_assert(offsetof(tReadFpgaFrequencyCounterInput, channel) == 0);
static_assert(offsetof(tReadFpgaFrequencyCounterInput, statusIn) == 4);

// readTemperature and readPower: a channel and the reading variable's value on entry.
struct tSensorReadingInput {
  uint32_t channel;
  int32_t reading;
  int32_t statusIn;
};
static_assert(sizeof(tSensorReadingInput) == 12 && isWireLayout<tSensorReadingInput>);
static_assert(offsetof(tSensorReadingInput, channel) == 0);
static_assert(offsetof(tSensorReadingInput, reading) == 4);
static_assert(offsetof(tSensorReadingInput, statusIn) == 8);

using tReadTemperatureInput = tSensorReadingInput;
using tReadPowerInput = tSensorReadingInput;

struct tWriteTemperatureShutdownThresholdInput {
  uint32_t threshold;
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tWriteTemperatureShutdownThresholdInput) == 12 &&
              isWireLayout<tWriteTemperatureShutdownThresholdInput>);
static_assert(offsetof(tWriteTemperatureShutdownThresholdInput, threshold) == 0);
static_assert(offsetof(tWriteTemperatureShutdownThresholdInput, digest) == 4);
static_assert(offsetof(tWriteTemperatureShutdownThresholdInput, statusIn) == 8);

struct tReadBar32Input {
  uint32_t offset;
  int32_t statusIn;
};
static_assert(sizeof(tReadBar32Input) == 8 && isWireLayout<tReadBar32Input>);
static_assert(offsetof(tReadBar32Input, offset) == 0);
static_assert(offsetof(tReadBar32Input, statusIn) == 4);

struct tWriteBar32Input {
  uint32_t offset;
  uint32_t value;
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tWriteBar32Input) == 16 && isWireLayout<tWriteBar32Input>);
static_assert(offsetof(tWriteBar32Input, offset) == 0);
static_assert(offsetof(tWriteBar32Input, value) == 4);
static_assert(offsetof(tWriteBar32Input, digest) == 8);
static_assert(offsetof(tWriteBar32Input, statusIn) == 12);

struct tReadFlashInput {
  uint32_t flashParam1;
  uint32_t flashParam2;
  uint64_t bufferAddress;
  uint32_t length;
  uint8_t flashFlag;
  uint8_t reserved21[3];
  int32_t statusIn;
  uint32_t reserved28;
};
static_assert(sizeof(tReadFlashInput) == 32 && isWireLayout<tReadFlashInput>);
static_assert(offsetof(tReadFlashInput, flashParam1) == 0);
static_assert(offsetof(tReadFlashInput, flashParam2) == 4);
static_assert(offsetof(tReadFlashInput, bufferAddress) == 8);
static_assert(offsetof(tReadFlashInput, length) == 16);
static_assert(offsetof(tReadFlashInput, flashFlag) == 20);
static_assert(offsetof(tReadFlashInput, reserved21) == 21);
static_assert(offsetof(tReadFlashInput, statusIn) == 24);
static_assert(offsetof(tReadFlashInput, reserved28) == 28);

struct tWriteFlashInput {
  uint32_t flashParam1;
  uint32_t flashParam2;
  uint64_t bufferAddress;
  uint32_t length;
  uint8_t flashFlag;
  uint8_t flashFlag2;
  uint8_t reserved22[2];
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tWriteFlashInput) == 32 && isWireLayout<tWriteFlashInput>);
static_assert(offsetof(tWriteFlashInput, flashParam1) == 0);
static_assert(offsetof(tWriteFlashInput, flashParam2) == 4);
static_assert(offsetof(tWriteFlashInput, bufferAddress) == 8);
static_assert(offsetof(tWriteFlashInput, length) == 16);
static_assert(offsetof(tWriteFlashInput, flashFlag) == 20);
static_assert(offsetof(tWriteFlashInput, flashFlag2) == 21);
static_assert(offsetof(tWriteFlashInput, reserved22) == 22);
static_assert(offsetof(tWriteFlashInput, digest) == 24);
static_assert(offsetof(tWriteFlashInput, statusIn) == 28);

struct tClearFlashInput {
  uint32_t flashParam1;
  uint32_t flashParam2;
  uint32_t length;
  uint8_t flashFlag;
  uint8_t reserved13[3];
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tClearFlashInput) == 24 && isWireLayout<tClearFlashInput>);
static_assert(offsetof(tClearFlashInput, flashParam1) == 0);
static_assert(offsetof(tClearFlashInput, flashParam2) == 4);
static_assert(offsetof(tClearFlashInput, length) == 8);
static_assert(offsetof(tClearFlashInput, flashFlag) == 12);
static_assert(offsetof(tClearFlashInput, reserved13) == 13);
static_assert(offsetof(tClearFlashInput, digest) == 16);
static_assert(offsetof(tClearFlashInput, statusIn) == 20);

struct tReadByteStreamInput {
  uint32_t streamParam1;
  uint32_t streamParam2;
  uint32_t streamParam3;
  uint32_t reserved12;
  uint64_t bufferAddress;
  uint32_t length;
  int32_t statusIn;
};
static_assert(sizeof(tReadByteStreamInput) == 32 && isWireLayout<tReadByteStreamInput>);
static_assert(offsetof(tReadByteStreamInput, streamParam1) == 0);
static_assert(offsetof(tReadByteStreamInput, streamParam2) == 4);
static_assert(offsetof(tReadByteStreamInput, streamParam3) == 8);
static_assert(offsetof(tReadByteStreamInput, reserved12) == 12);
static_assert(offsetof(tReadByteStreamInput, bufferAddress) == 16);
static_assert(offsetof(tReadByteStreamInput, length) == 24);
static_assert(offsetof(tReadByteStreamInput, statusIn) == 28);

struct tWriteByteStreamInput {
  uint32_t streamParam1;
  uint32_t streamParam2;
  uint32_t streamParam3;
  uint32_t reserved12;
  uint64_t bufferAddress;
  uint32_t length;
  uint8_t streamFlag;
  uint8_t reserved29[3];
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tWriteByteStreamInput) == 40 && isWireLayout<tWriteByteStreamInput>);
static_assert(offsetof(tWriteByteStreamInput, streamParam1) == 0);
static_assert(offsetof(tWriteByteStreamInput, streamParam2) == 4);
static_assert(offsetof(tWriteByteStreamInput, streamParam3) == 8);
static_assert(offsetof(tWriteByteStreamInput, reserved12) == 12);
static_assert(offsetof(tWriteByteStreamInput, bufferAddress) == 16);
static_assert(offsetof(tWriteByteStreamInput, length) == 24);
static_assert(offsetof(tWriteByteStreamInput, streamFlag) == 28);
static_assert(offsetof(tWriteByteStreamInput, reserved29) == 29);
static_assert(offsetof(tWriteByteStreamInput, digest) == 32);
static_assert(offsetof(tWriteByteStreamInput, statusIn) == 36);

struct tReconfigurePCIeDeviceFromFlashInput {
  uint32_t reconfigParam1;
  uint32_t reconfigParam2;
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tReconfigurePCIeDeviceFromFlashInput) == 16 &&
              isWireLayout<tReconfigurePCIeDeviceFromFlashInput>);
static_assert(offsetof(tReconfigurePCIeDeviceFromFlashInput, reconfigParam1) == 0);
static_assert(offsetof(tReconfigurePCIeDeviceFromFlashInput, reconfigParam2) == 4);
static_assert(offsetof(tReconfigurePCIeDeviceFromFlashInput, digest) == 8);
static_assert(offsetof(tReconfigurePCIeDeviceFromFlashInput, statusIn) == 12);

struct tFlashCpldInput {
  uint64_t bufferAddress;
  uint32_t length;
  uint32_t digest;
  int32_t statusIn;
  uint32_t reserved20;
};
static_assert(sizeof(tFlashCpldInput) == 24 && isWireLayout<tFlashCpldInput>);
static_assert(offsetof(tFlashCpldInput, bufferAddress) == 0);
static_assert(offsetof(tFlashCpldInput, length) == 8);
static_assert(offsetof(tFlashCpldInput, digest) == 12);
static_assert(offsetof(tFlashCpldInput, statusIn) == 16);
static_assert(offsetof(tFlashCpldInput, reserved20) == 20);

struct tWriteSdramInput {
  uint32_t address;
  uint32_t reserved4;
  uint64_t bufferAddress;
  uint32_t length;
  uint32_t digest;
  int32_t statusIn;
  uint32_t reserved28;
};
static_assert(sizeof(tWriteSdramInput) == 32 && isWireLayout<tWriteSdramInput>);
static_assert(offsetof(tWriteSdramInput, address) == 0);
static_assert(offsetof(tWriteSdramInput, reserved4) == 4);
static_assert(offsetof(tWriteSdramInput, bufferAddress) == 8);
static_assert(offsetof(tWriteSdramInput, length) == 16);
static_assert(offsetof(tWriteSdramInput, digest) == 20);
static_assert(offsetof(tWriteSdramInput, statusIn) == 24);
static_assert(offsetof(tWriteSdramInput, reserved28) == 28);

struct tReadSdramInput {
  uint32_t address;
  uint32_t reserved4;
  uint64_t bufferAddress;
  uint32_t length;
  int32_t statusIn;
};
static_assert(sizeof(tReadSdramInput) == 24 && isWireLayout<tReadSdramInput>);
static_assert(offsetof(tReadSdramInput, address) == 0);
static_assert(offsetof(tReadSdramInput, reserved4) == 4);
static_assert(offsetof(tReadSdramInput, bufferAddress) == 8);
static_assert(offsetof(tReadSdramInput, length) == 16);
static_assert(offsetof(tReadSdramInput, statusIn) == 20);

struct tWriteFpgaImageToSdramInput {
  uint64_t bufferAddress;
  uint32_t length;
  uint8_t imageFlag;
  uint8_t reserved13[3];
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tWriteFpgaImageToSdramInput) == 24 &&
              isWireLayout<tWriteFpgaImageToSdramInput>);
static_assert(offsetof(tWriteFpgaImageToSdramInput, bufferAddress) == 0);
static_assert(offsetof(tWriteFpgaImageToSdramInput, length) == 8);
static_assert(offsetof(tWriteFpgaImageToSdramInput, imageFlag) == 12);
static_assert(offsetof(tWriteFpgaImageToSdramInput, reserved13) == 13);
static_assert(offsetof(tWriteFpgaImageToSdramInput, digest) == 16);
static_assert(offsetof(tWriteFpgaImageToSdramInput, statusIn) == 20);

struct tReconfigurePCIeDeviceFromSdramInput {
  uint32_t reconfigParam;
  uint32_t digest;
  int32_t statusIn;
};
static_assert(sizeof(tReconfigurePCIeDeviceFromSdramInput) == 12 &&
              isWireLayout<tReconfigurePCIeDeviceFromSdramInput>);
static_assert(offsetof(tReconfigurePCIeDeviceFromSdramInput, reconfigParam) == 0);
static_assert(offsetof(tReconfigurePCIeDeviceFromSdramInput, digest) == 4);
static_assert(offsetof(tReconfigurePCIeDeviceFromSdramInput, statusIn) == 8);

}  // namespace kqvexilbdu
