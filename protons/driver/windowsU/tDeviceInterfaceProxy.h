// The device interface transport on a Windows device interface handle.
#pragma once

#include <cstdint>

#include "protons/driver/windowsU/iInterfaceProxy.h"
#include "protons/driver/windowsU/tDeviceInterfacePath.h"
#include "protons/driver/windowsU/tThreadedRequest.h"

namespace kqvexilbdu::nKQORVO000 {

// Source file name recorded with every code the transport reports.
inline constexpr const char kTransportFileName[] =
    "protons\\driver\\windowsU\\tDeviceInterfaceProxy";

// Opens a device interface by its path (read/write, shared, overlapped) and sends
// requests on it synchronously. Construction makes no system call; the destructor closes
// an open handle itself, without the virtual close.
//
// The driver completes every request before the system call returns. A request that the
// system leaves pending all the same is reported as a failed assertion, then cancelled
// and waited for, so that nothing of the call (overlapped record, byte count, the
// caller's buffers) is used after it has returned.
//
// A held request (startThreadedRequest) keeps its worker thread and done event until
// finishThreadedRequest, which ends the worker before it closes either of them; a held
// request must therefore be finished before the transport is closed or destroyed.
class tDeviceInterfaceProxy : public virtual iInterfaceProxy {
 public:
  tDeviceInterfaceProxy() noexcept;
  ~tDeviceInterfaceProxy() override;

  tDeviceInterfaceProxy(const tDeviceInterfaceProxy&) = delete;
  tDeviceInterfaceProxy& operator=(const tDeviceInterfaceProxy&) = delete;

  // Own virtual operations, in slot order ahead of the base's.
  virtual bool isOpen() const noexcept;
  // Opening an open transport closes the former handle first.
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
  void closeHandle() noexcept;

  void* handle_;  // INVALID_HANDLE_VALUE whenever no interface is open
};

}  // namespace kqvexilbdu::nKQORVO000
