// The wire format of the board driver's interface iVexilBD: request codes, input and
// output buffers, and one table of the nineteen requests that the proxy's tests and the
// simulated board (which plays the driver) iterate over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codegen/kqvexilbdk/requestCodes.h"
#include "codegen/kqvexilbdk/requestInputs.h"
#include "codegen/kqvexilbdk/requestOutputs.h"

namespace kqvexilbdu {

struct tVexilRequestInfo {
  eVexilSlot slot;
  const char* name;  // the method's name, "getRIN"
  uint32_t code;
  uint32_t inputLength;  // 0: no input buffer is sent
  uint32_t outputLength;
};

// In slot order.
inline constexpr std::array<tVexilRequestInfo, kVexilSlotCount> kVexilRequestTable{{
    {eVexilSlot::kGetRin, "getRIN", kGetRinRequestCode, sizeof(tGetRinInput),
     sizeof(tGetRinOutput)},
    {eVexilSlot::kGetSerialNum, "getSerialNum", kGetSerialNumRequestCode, 0,
     sizeof(tGetSerialNumOutput)},
    {eVexilSlot::kReadFpgaFrequencyCounter, "readFpgaFrequencyCounter",
     kReadFpgaFrequencyCounterRequestCode, sizeof(tReadFpgaFrequencyCounterInput),
     sizeof(tReadFpgaFrequencyCounterOutput)},
    {eVexilSlot::kReadTemperature, "readTemperature", kReadTemperatureRequestCode,
     sizeof(tReadTemperatureInput), sizeof(tReadTemperatureOutput)},
    {eVexilSlot::kReadPower, "readPower", kReadPowerRequestCode, sizeof(tReadPowerInput),
     sizeof(tReadPowerOutput)},
    {eVexilSlot::kWriteTemperatureShutdownThreshold, "writeTemperatureShutdownThreshold",
     kWriteTemperatureShutdownThresholdRequestCode, sizeof(tWriteTemperatureShutdownThresholdInput),
     sizeof(tWriteTemperatureShutdownThresholdOutput)},
    {eVexilSlot::kReadBar32, "readBar32", kReadBar32RequestCode, sizeof(tReadBar32Input),
     sizeof(tReadBar32Output)},
    {eVexilSlot::kWriteBar32, "writeBar32", kWriteBar32RequestCode, sizeof(tWriteBar32Input),
     sizeof(tWriteBar32Output)},
    {eVexilSlot::kReadFlash, "readFlash", kReadFlashRequestCode, sizeof(tReadFlashInput),
     sizeof(tReadFlashOutput)},
    {eVexilSlot::kWriteFlash, "writeFlash", kWriteFlashRequestCode, sizeof(tWriteFlashInput),
     sizeof(tWriteFlashOutput)},
    {eVexilSlot::kClearFlash, "clearFlash", kClearFlashRequestCode, sizeof(tClearFlashInput),
     sizeof(tClearFlashOutput)},
    {eVexilSlot::kReadByteStream, "readByteStream", kReadByteStreamRequestCode,
     sizeof(tReadByteStreamInput), sizeof(tReadByteStreamOutput)},
    {eVexilSlot::kWriteByteStream, "writeByteStream", kWriteByteStreamRequestCode,
     sizeof(tWriteByteStreamInput), sizeof(tWriteByteStreamOutput)},
    {eVexilSlot::kReconfigurePCIeDeviceFromFlash, "reconfigurePCIeDeviceFromFlash",
     kReconfigurePCIeDeviceFromFlashRequestCode, sizeof(tReconfigurePCIeDeviceFromFlashInput),
     sizeof(tReconfigurePCIeDeviceFromFlashOutput)},
    {eVexilSlot::kFlashCpld, "flashCpld", kFlashCpldRequestCode, sizeof(tFlashCpldInput),
     sizeof(tFlashCpldOutput)},
    {eVexilSlot::kWriteSdram, "writeSdram", kWriteSdramRequestCode, sizeof(tWriteSdramInput),
     sizeof(tWriteSdramOutput)},
    {eVexilSlot::kReadSdram, "readSdram", kReadSdramRequestCode, sizeof(tReadSdramInput),
     sizeof(tReadSdramOutput)},
    {eVexilSlot::kWriteFpgaImageToSdram, "writeFpgaImageToSdram", kWriteFpgaImageToSdramRequestCode,
     sizeof(tWriteFpgaImageToSdramInput), sizeof(tWriteFpgaImageToSdramOutput)},
    {eVexilSlot::kReconfigurePCIeDeviceFromSdram, "reconfigurePCIeDeviceFromSdram",
     kReconfigurePCIeDeviceFromSdramRequestCode, sizeof(tReconfigurePCIeDeviceFromSdramInput),
     sizeof(tReconfigurePCIeDeviceFromSdramOutput)},
}};

// The table is in slot order and each code carries its slot's function number and the
// device type and transfer type every iVexilBD request has.
constexpr bool vexilTableIsConsistent() {
  for (size_t index = 0; index < kVexilRequestTable.size(); ++index) {
    const tVexilRequestInfo& info = kVexilRequestTable[index];
    if (static_cast<size_t>(info.slot) != index) return false;
    if (requestFunction(info.code) != kVexilFirstFunction + index) return false;
    if (requestDeviceType(info.code) != kVexilDeviceType) return false;
    if (requestTransferType(info.code) != kTransferBuffered) return false;
  }
  return true;
}
static_assert(vexilTableIsConsistent());

// The entry of a request code, or null for a code that is not one of iVexilBD's.
constexpr const tVexilRequestInfo* findVexilRequest(uint32_t code) {
  for (const tVexilRequestInfo& info : kVexilRequestTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace kqvexilbdu
