// The abstract device interface transport.
#pragma once

#include <cstdint>

#include "status/tStatusRecord.h"

namespace kqvexilbdu::nKQORVO000 {

struct tThreadedRequest;

// Slot order is part of the contract with the board interface proxy, which shares this
// base virtually: destructor, close, ioctl, read, write, startThreadedRequest,
// finishThreadedRequest. Every operation that takes a record does nothing when the
// record already holds an error.
class iInterfaceProxy {
 public:
  virtual ~iInterfaceProxy() = default;
  virtual void close() = 0;
  // Returns the number of bytes the driver returned.
  virtual uint32_t ioctl(uint32_t requestCode, const void* input, uint32_t inputLength,
                         void* output, uint32_t outputLength, tStatusRecord& record) = 0;
  virtual uint32_t read(void* buffer, uint32_t length, tStatusRecord& record) = 0;
  virtual uint32_t write(const void* buffer, uint32_t length, tStatusRecord& record) = 0;
  // Returns the value the driver handed back for the held request, 0 = none.
  virtual uint64_t startThreadedRequest(uint16_t argument16, uint32_t argument32, uint8_t argument8,
                                        tThreadedRequest& request, tStatusRecord& record) = 0;
  virtual void finishThreadedRequest(tThreadedRequest& request) = 0;
};

}  // namespace kqvexilbdu::nKQORVO000
