// The board interface proxy: iVexilBD's requests sent through a device interface
// transport.
#pragma once

#include <cstdint>

#include "codegen/kqvexilbdk/iInterfaceProxy_iVexilBD.h"
#include "protons/driver/windowsU/tDeviceInterfaceProxy.h"
#include "status/tStatusRecord.h"

namespace kqvexilbdu {

// Source file name recorded with every driver status the proxy merges.
inline constexpr const char kProxyFileName[] = "codegen\\kqvexilbdk/tInterfaceProxy_iVexilBD";

// A transport and a board interface at once, sharing the one iInterfaceProxy base. It adds
// no state to the handle it inherits: every request has its buffers and its transport
// record on the stack. A new proxy is closed; destruction closes an open interface.
//
// Each request clears its output buffer before it is sent, so a reply that the driver
// leaves short, or does not fill, yields zeros and never stale stack bytes.
class tInterfaceProxy_iVexilBD : public nKQORVO000::tDeviceInterfaceProxy,
                                 public iInterfaceProxy_iVexilBD {
 public:
  tInterfaceProxy_iVexilBD() noexcept = default;
  ~tInterfaceProxy_iVexilBD() override = default;

  // The transport's operations, reached unambiguously through the proxy.
  using nKQORVO000::tDeviceInterfaceProxy::close;
  using nKQORVO000::tDeviceInterfaceProxy::finishThreadedRequest;
  using nKQORVO000::tDeviceInterfaceProxy::ioctl;
  using nKQORVO000::tDeviceInterfaceProxy::isOpen;
  using nKQORVO000::tDeviceInterfaceProxy::open;
  using nKQORVO000::tDeviceInterfaceProxy::read;
  using nKQORVO000::tDeviceInterfaceProxy::startThreadedRequest;
  using nKQORVO000::tDeviceInterfaceProxy::write;

  uint32_t getRIN(tStatusRecord& record) override;
  uint64_t getSerialNum() override;
  uint32_t readFpgaFrequencyCounter(uint32_t channel, tStatusRecord& record) override;
  void readTemperature(uint32_t channel, int32_t* reading, tStatusRecord& record) override;
  void readPower(uint32_t channel, int32_t* reading, tStatusRecord& record) override;
  void writeTemperatureShutdownThreshold(uint32_t threshold, uint32_t digest,
                                         tStatusRecord& record) override;
  uint32_t readBar32(uint32_t offset, tStatusRecord& record) override;
  void writeBar32(uint32_t offset, uint32_t value, uint32_t digest, tStatusRecord& record) override;
  void readFlash(uint32_t flashParam1, uint32_t flashParam2, void* buffer, uint32_t length,
                 uint8_t flashFlag, tStatusRecord& record) override;
  void writeFlash(uint32_t flashParam1, uint32_t flashParam2, const void* buffer, uint32_t length,
                  uint8_t flashFlag, uint8_t flashFlag2, uint32_t digest,
                  tStatusRecord& record) override;
  void clearFlash(uint32_t flashParam1, uint32_t flashParam2, uint32_t length, uint8_t flashFlag,
                  uint32_t digest, tStatusRecord& record) override;
  void readByteStream(uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                      void* buffer, uint32_t length, uint32_t* bytesRead,
                      tStatusRecord& record) override;
  void writeByteStream(uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                       const void* buffer, uint32_t length, uint8_t streamFlag, uint32_t digest,
                       tStatusRecord& record) override;
  void reconfigurePCIeDeviceFromFlash(uint32_t reconfigParam1, uint32_t reconfigParam2,
                                      uint32_t digest, tStatusRecord& record) override;
  void flashCpld(const void* buffer, uint32_t length, uint32_t digest,
                 tStatusRecord& record) override;
  void writeSdram(uint32_t address, const void* buffer, uint32_t length, uint32_t digest,
                  tStatusRecord& record) override;
  void readSdram(uint32_t address, void* buffer, uint32_t length, tStatusRecord& record) override;
  void writeFpgaImageToSdram(const void* buffer, uint32_t length, uint8_t imageFlag,
                             uint32_t digest, tStatusRecord& record) override;
  void reconfigurePCIeDeviceFromSdram(uint32_t reconfigParam, uint32_t digest,
                                      tStatusRecord& record) override;
};

}  // namespace kqvexilbdu
