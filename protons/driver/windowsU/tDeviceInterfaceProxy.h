// The device interface transport on a Windows device interface handle.
#pragma once

#include "protons/driver/windowsU/iInterfaceProxy.h"
#include "protons/driver/windowsU/tDeviceInterfacePath.h"
#include "protons/driver/windowsU/tThreadedRequest.h"

#include <cstdint>

namespace kqvexilbdu::nKQORVO000 {

// Source file name recorded with every code the transport reports.
inline constexpr const char kTransportFileName[] = "protons\\driver\\windowsU\\tDeviceInterfaceProxy";

// Opens a device interface by its path (read/write, shared, overlapped) and sends
// requests on it synchronously. Construction makes no system call; the destructor closes
// an open handle itself, without the virtual close.
class tDeviceInterfaceProxy : public virtual iInterfaceProxy {
 public:
  tDeviceInterfaceProxy() noexcept;
  ~tDeviceInterfaceProxy() override;

  tDeviceInterfaceProxy(const tDeviceInterfaceProxy&) = delete;
  tDeviceInterfaceProxy& operator=(const tDeviceInterfaceProxy&) = delete;

  // Own virtual operations, in slot order ahead of the base's.
  virtual bool isOpen() const noexcept;
  virtual void open(const char* path, tStatusRecord& record);
  virtual void open(const tDeviceInterfacePath& path, tStatusRecord& record);

  void close() override;
  uint32_t ioctl(uint32_t requestCode, const void* input, uint32_t inputLength, void* output,
                 uint32_t outputLength, tStatusRecord& record) override;
  uint32_t read(void* buffer, uint32_t length, tStatusRecord& record) override;
  uint32_t write(const void* buffer, uint32_t length, tStatusRecord& record) override;
  uint64_t startThreadedRequest(uint16_t argument16, uint32_t argument32, uint8_t argument8,
                                tThreadedRequest& request, tStatusRecord& record) override;
  void finishThreadedRequest(tThreadedRequest& request) override;

 private:
  void* handle_;  // INVALID_HANDLE_VALUE whenever no interface is open
};

}  // namespace kqvexilbdu::nKQORVO000
