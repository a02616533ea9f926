// The abstract board interface: the client side of the driver interface iVexilBD.
#pragma once

#include <cstdint>

#include "protons/driver/windowsU/iInterfaceProxy.h"
#include "status/tStatusRecord.h"

namespace kqvexilbdu {

// Nineteen methods in slot order, each one request to the board's driver (requests.h).
// Every method but getSerialNum takes the caller's record last and does nothing when it
// already holds an error: value results are then 0 and no output is written. A method
// that sends a buffer address hands the driver the caller's own memory, which must stay
// valid until the method returns. The transport is shared as a virtual base with the
// device interface transport that implements it.
class iInterfaceProxy_iVexilBD : public virtual nKQORVO000::iInterfaceProxy {
 public:
  ~iInterfaceProxy_iVexilBD() override = default;

  virtual uint32_t getRIN(tStatusRecord& record) = 0;
  // No status travels with this request: 0 when the request fails, and no record changes.
  virtual uint64_t getSerialNum() = 0;
  virtual uint32_t readFpgaFrequencyCounter(uint32_t channel, tStatusRecord& record) = 0;
  // `reading` is sent as it stands on entry and overwritten by the reply when the request
  // completes.
  virtual void readTemperature(uint32_t channel, int32_t* reading, tStatusRecord& record) = 0;
  virtual void readPower(uint32_t channel, int32_t* reading, tStatusRecord& record) = 0;
  virtual void writeTemperatureShutdownThreshold(uint32_t threshold, uint32_t digest,
                                                 tStatusRecord& record) = 0;
  virtual uint32_t readBar32(uint32_t offset, tStatusRecord& record) = 0;
  virtual void writeBar32(uint32_t offset, uint32_t value, uint32_t digest,
                          tStatusRecord& record) = 0;
  virtual void readFlash(uint32_t flashParam1, uint32_t flashParam2, void* buffer, uint32_t length,
                         uint8_t flashFlag, tStatusRecord& record) = 0;
  virtual void writeFlash(uint32_t flashParam1, uint32_t flashParam2, const void* buffer,
                          uint32_t length, uint8_t flashFlag, uint8_t flashFlag2, uint32_t digest,
                          tStatusRecord& record) = 0;
  virtual void clearFlash(uint32_t flashParam1, uint32_t flashParam2, uint32_t length,
                          uint8_t flashFlag, uint32_t digest, tStatusRecord& record) = 0;
  // `bytesRead` receives the driver's count when the request completes.
  virtual void readByteStream(uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                              void* buffer, uint32_t length, uint32_t* bytesRead,
                              tStatusRecord& record) = 0;
  virtual void writeByteStream(uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                               const void* buffer, uint32_t length, uint8_t streamFlag,
                               uint32_t digest, tStatusRecord& record) = 0;
  virtual void reconfigurePCIeDeviceFromFlash(uint32_t reconfigParam1, uint32_t reconfigParam2,
                                              uint32_t digest, tStatusRecord& record) = 0;
  virtual void flashCpld(const void* buffer, uint32_t length, uint32_t digest,
                         tStatusRecord& record) = 0;
  virtual void writeSdram(uint32_t address, const void* buffer, uint32_t length, uint32_t digest,
                          tStatusRecord& record) = 0;
  virtual void readSdram(uint32_t address, void* buffer, uint32_t length,
                         tStatusRecord& record) = 0;
  virtual void writeFpgaImageToSdram(const void* buffer, uint32_t length, uint8_t imageFlag,
                                     uint32_t digest, tStatusRecord& record) = 0;
  virtual void reconfigurePCIeDeviceFromSdram(uint32_t reconfigParam, uint32_t digest,
                                              tStatusRecord& record) = 0;
};

}  // namespace kqvexilbdu
