// The record of a request that the driver holds on a worker thread until it is
// released. The caller owns it and keeps it until finishThreadedRequest has returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status/tStatusRecord.h"

namespace kqvexilbdu::nKQORVO000 {

class iInterfaceProxy;

// Input of the hold request, as the driver reads it (buffered I/O control input,
// little-endian).
struct tHoldInput {
  // A 64-bit variable of the starting call; the driver writes the held value there.
  uint64_t resultAddress;
  // Manual-reset event, set when the value is there (or the hold failed). It stays open
  // while the request is held, since the worker sets it when the hold fails later on;
  // finishThreadedRequest closes it once the worker has ended.
  uint64_t doneEvent;
  uint32_t argument32;
  uint16_t argument16;
  uint8_t argument8;
  uint8_t reserved23;  // not written
};

static_assert(sizeof(tHoldInput) == 24);
static_assert(offsetof(tHoldInput, resultAddress) == 0);
static_assert(offsetof(tHoldInput, doneEvent) == 8);
static_assert(offsetof(tHoldInput, argument32) == 16);
static_assert(offsetof(tHoldInput, argument16) == 20);
static_assert(offsetof(tHoldInput, argument8) == 22);

struct tThreadedRequest {
  void* thread;                // the worker thread's handle
  iInterfaceProxy* interface;  // the transport the worker sends its request on
  tStatusRecord status;        // the worker's record; its size is set by the owner
  tHoldInput holdInput;
  uint64_t holdValue;  // what the driver handed back; 0 = none (idle)
};

static_assert(offsetof(tThreadedRequest, thread) == 0);
static_assert(offsetof(tThreadedRequest, interface) == 8);
static_assert(offsetof(tThreadedRequest, status) == 16);
static_assert(offsetof(tThreadedRequest, holdInput) == 224);
static_assert(offsetof(tThreadedRequest, holdValue) == 248);
static_assert(sizeof(tThreadedRequest) == 256);

// I/O control codes of the pair: device type 0x22, functions 0xF00 and 0xF01,
// buffered, read and write access.
inline constexpr uint32_t kHoldRequestCode = 0x22FC00;
inline constexpr uint32_t kReleaseRequestCode = 0x22FC04;

}  // namespace kqvexilbdu::nKQORVO000
