// Every status code that the library raises itself, with its name and meaning.
// Codes reported by the board's driver travel through unchanged and are not listed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu {

enum tStatusCode : int32_t {
  kOrvoStatusSuccess = 0,
  kOrvoStatusOutOfMemory = -52000,
  kOrvoStatusNotSupported = -52002,
  kOrvoStatusGeneralFailure = -52003,
  kOrvoStatusInvalidParameter = -52005,
  kOrvoStatusNotFound = -52006,
  kOrvoStatusTimeout = -52007,
  kOrvoStatusInternalError = -52008,
  kOrvoStatusAccessDenied = -52009,
  kOrvoStatusNotReady = -52010,
  kOrvoStatusAsyncIoPending = 52011,
  kOrvoStatusEndOfData = -52012,
  kOrvoStatusAlreadyExists = -52013,
  kOrvoStatusBufferTooSmall = -52019,
  kOrvoStatusDeviceRemoved = -52020,
  kOrvoStatusInsufficientPower = -52021,
  kOrvoStatusBusy = -52031,
  kVyrStatusFrequencyOutOfRange = -410011,
  kVyrStatusBoardNotFound = -410019,
};

struct tStatusCodeInfo {
  int32_t code;
  const char* name;     // "kOrvoStatusNotFound"; "success" for 0
  const char* meaning;  // one line of text
};

// The table of every code above, success first; its length is tied to the list by a
// static_assert in the implementation.
extern const tStatusCodeInfo kStatusCodeTable[];
extern const size_t kStatusCodeCount;

// The entry of `code`, or null for a code the library does not raise (a driver's own).
const tStatusCodeInfo* findStatusCode(int32_t code) noexcept;

}  // namespace kqvexilbdu
