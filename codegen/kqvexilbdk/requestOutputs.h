// Output buffers of the iVexilBD requests, byte for byte as the driver writes them.
//
// Each holds the method's results, then `statusOut`, the driver's status code for the
// request (0, a warning or an error). getSerialNum is the one reply without a status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/kqvexilbdk/wireLayout.h"

namespace kqvexilbdu {

struct tGetRinOutput {
  uint32_t rin;
  int32_t statusOut;
};
static_assert(sizeof(tGetRinOutput) == 8 && isWireLayout<tGetRinOutput>);
static_assert(offsetof(tGetRinOutput, rin) == 0);
static_assert(offsetof(tGetRinOutput, statusOut) == 4);

struct tGetSerialNumOutput {
  uint64_t serialNumber;
};
static_assert(sizeof(tGetSerialNumOutput) == 8 && isWireLayout<tGetSerialNumOutput>);
static_assert(offsetof(tGetSerialNumOutput, serialNumber) == 0);

struct tReadFpgaFrequencyCounterOutput {
  uint32_t counterValue;
  int32_t statusOut;
};
static_assert(sizeof(tReadFpgaFrequencyCounterOutput) == 8 &&
              isWireLayout<tReadFpgaFrequencyCounterOutput>);
static_assert(offsetof(tReadFpgaFrequencyCounterOutput, counterValue) == 0);
static_assert(offsetof(tReadFpgaFrequencyCounterOutput, statusOut) == 4);

// readTemperature and readPower: the reading, written through the caller's variable.
struct tSensorReadingOutput {
  int32_t reading;
  int32_t statusOut;
};
static_assert(sizeof(tSensorReadingOutput) == 8 && isWireLayout<tSensorReadingOutput>);
static_assert(offsetof(tSensorReadingOutput, reading) == 0);
static_assert(offsetof(tSensorReadingOutput, statusOut) == 4);

using tReadTemperatureOutput = tSensorReadingOutput;
using tReadPowerOutput = tSensorReadingOutput;

struct tReadBar32Output {
  uint32_t value;
  int32_t statusOut;
};
static_assert(sizeof(tReadBar32Output) == 8 && isWireLayout<tReadBar32Output>);
static_assert(offsetof(tReadBar32Output, value) == 0);
static_assert(offsetof(tReadBar32Output, statusOut) == 4);

struct tReadByteStreamOutput {
  uint32_t bytesRead;
  int32_t statusOut;
};
static_assert(sizeof(tReadByteStreamOutput) == 8 && isWireLayout<tReadByteStreamOutput>);
static_assert(offsetof(tReadByteStreamOutput, bytesRead) == 0);
static_assert(offsetof(tReadByteStreamOutput, statusOut) == 4);

// The reply of every method without results: the driver's status alone.
struct tStatusOnlyOutput {
  int32_t statusOut;
};
static_assert(sizeof(tStatusOnlyOutput) == 4 && isWireLayout<tStatusOnlyOutput>);
static_assert(offsetof(tStatusOnlyOutput, statusOut) == 0);

using tWriteTemperatureShutdownThresholdOutput = tStatusOnlyOutput;
using tWriteBar32Output = tStatusOnlyOutput;
using tReadFlashOutput = tStatusOnlyOutput;
using tWriteFlashOutput = tStatusOnlyOutput;
using tClearFlashOutput = tStatusOnlyOutput;
using tWriteByteStreamOutput = tStatusOnlyOutput;
using tReconfigurePCIeDeviceFromFlashOutput = tStatusOnlyOutput;
using tFlashCpldOutput = tStatusOnlyOutput;
using tWriteSdramOutput = tStatusOnlyOutput;
using tReadSdramOutput = tStatusOnlyOutput;
using tWriteFpgaImageToSdramOutput = tStatusOnlyOutput;
using tReconfigurePCIeDeviceFromSdramOutput = tStatusOnlyOutput;

}  // namespace kqvexilbdu
