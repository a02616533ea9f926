// Every status code that the library raises itself, with its name and meaning.
// Codes reported by the board's driver travel through unchanged and are not listed.
//
// 0 is success, a negative code an error, a positive code a warning. The codes are
// listed once, below; the enumeration and the name table are both made from that list,
// so that neither can miss a code.
#pragma once

#include <cstddef>
#include <cstdint>

// X(name, value, meaning) for every code but success, in the order of the table.
#define KQVYRBD_STATUS_CODES(X)                                                     \
  X(kOrvoStatusOutOfMemory, -52000, "not enough memory or system resources")        \
  X(kOrvoStatusNotSupported, -52002, "the operation is not supported")              \
  X(kOrvoStatusGeneralFailure, -52003,                                              \
    "a device or system failure, or a system error that has no code of its own")    \
  X(kOrvoStatusInvalidParameter, -52005, "an invalid parameter")                    \
  X(kOrvoStatusNotFound, -52006, "the object does not exist")                       \
  X(kOrvoStatusTimeout, -52007, "a time-out ran out")                               \
  X(kOrvoStatusInternalError, -52008, "an internal error of the system")            \
  X(kOrvoStatusAccessDenied, -52009, "access denied")                               \
  X(kOrvoStatusNotReady, -52010, "the device is not ready")                         \
  X(kOrvoStatusAsyncIoPending, 52011, "warning: the system left a request pending") \
  X(kOrvoStatusEndOfData, -52012, "end of data reached")                            \
  X(kOrvoStatusAlreadyExists, -52013, "the object already exists")                  \
  X(kOrvoStatusBufferTooSmall, -52019, "a buffer is too small for the data")        \
  X(kOrvoStatusDeviceRemoved, -52020, "the device has been removed")                \
  X(kOrvoStatusInsufficientPower, -52021, "not enough power for the operation")     \
  X(kOrvoStatusBusy, -52031, "the device or resource is busy")                      \
  X(kVyrStatusFrequencyOutOfRange, -410011,                                         \
    "the FPGA frequency counter reading is outside its valid range")                \
  X(kVyrStatusBoardNotFound, -410019, "no board has the requested RIN or serial number")

namespace kqvexilbdu {

enum tStatusCode : int32_t {
  kOrvoStatusSuccess = 0,
#define KQVYRBD_STATUS_ENUMERATOR(name, value, meaning) name = (value),
  KQVYRBD_STATUS_CODES(KQVYRBD_STATUS_ENUMERATOR)
#undef KQVYRBD_STATUS_ENUMERATOR
};

struct tStatusCodeInfo {
  int32_t code;
  const char* name;     // "kOrvoStatusNotFound"; "success" for 0
  const char* meaning;  // one line of text
};

// Success and every code of the list above.
#define KQVYRBD_STATUS_COUNT_ONE(name, value, meaning) +1
inline constexpr size_t kStatusCodeCount = 1 KQVYRBD_STATUS_CODES(KQVYRBD_STATUS_COUNT_ONE);
#undef KQVYRBD_STATUS_COUNT_ONE

// The table of every code above, success first, kStatusCodeCount entries; the
// implementation checks its length and that no code occurs twice at compile time.
extern const tStatusCodeInfo kStatusCodeTable[];

// The entry of `code`, or null for a code the library does not raise (a driver's own).
const tStatusCodeInfo* findStatusCode(int32_t code) noexcept;

}  // namespace kqvexilbdu
