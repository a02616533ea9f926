#include "status/mapWin32Status.h"

#include "status/statusCodes.h"
#include "trace/trace.h"

namespace kqvexilbdu::nKQORVO000 {

// The Win32 values are written as numbers, not as the platform's names, so that the
// table is the same on every platform; 0xE0000204 is the device installation error
// ERROR_KEY_DOES_NOT_EXIST.
constexpr tWin32StatusMapping kWin32StatusMapping[kWin32StatusMappingCount] = {
    {0u, kOrvoStatusSuccess},              // ERROR_SUCCESS, never searched
    {997u, kOrvoStatusAsyncIoPending},     // ERROR_IO_PENDING
    {8u, kOrvoStatusOutOfMemory},          // ERROR_NOT_ENOUGH_MEMORY
    {1450u, kOrvoStatusOutOfMemory},       // ERROR_NO_SYSTEM_RESOURCES
    {50u, kOrvoStatusNotSupported},        // ERROR_NOT_SUPPORTED
    {1u, kOrvoStatusNotSupported},         // ERROR_INVALID_FUNCTION
    {31u, kOrvoStatusGeneralFailure},      // ERROR_GEN_FAILURE
    {1117u, kOrvoStatusGeneralFailure},    // ERROR_IO_DEVICE
    {87u, kOrvoStatusInvalidParameter},    // ERROR_INVALID_PARAMETER
    {2u, kOrvoStatusNotFound},             // ERROR_FILE_NOT_FOUND
    {121u, kOrvoStatusTimeout},            // ERROR_SEM_TIMEOUT
    {1359u, kOrvoStatusInternalError},     // ERROR_INTERNAL_ERROR
    {5u, kOrvoStatusAccessDenied},         // ERROR_ACCESS_DENIED
    {21u, kOrvoStatusNotReady},            // ERROR_NOT_READY
    {1617u, kOrvoStatusDeviceRemoved},     // ERROR_DEVICE_REMOVED
    {38u, kOrvoStatusEndOfData},           // ERROR_HANDLE_EOF
    {122u, kOrvoStatusBufferTooSmall},     // ERROR_INSUFFICIENT_BUFFER
    {639u, kOrvoStatusInsufficientPower},  // ERROR_INSUFFICIENT_POWER
    {183u, kOrvoStatusAlreadyExists},      // ERROR_ALREADY_EXISTS
    {0xE0000204u, kOrvoStatusNotFound},    // ERROR_KEY_DOES_NOT_EXIST
    {258u, kOrvoStatusTimeout},            // WAIT_TIMEOUT
    {170u, kOrvoStatusBusy},               // ERROR_BUSY
};

namespace {

constexpr bool win32ValuesAreUnique() {
  for (size_t i = 0; i < kWin32StatusMappingCount; ++i) {
    for (size_t j = i + 1; j < kWin32StatusMappingCount; ++j) {
      if (kWin32StatusMapping[i].win32Status == kWin32StatusMapping[j].win32Status) return false;
    }
  }
  return true;
}
static_assert(win32ValuesAreUnique(), "each Win32 value occurs once");
static_assert(kWin32StatusMapping[0].win32Status == 0 && kWin32StatusMapping[0].status == 0,
              "entry 0 is the success entry");

// What a Win32 value of 0 means: the success that mapWin32Status is given, or the missing
// error value of a call that reported failure.
enum class eZeroMeans { kSuccess, kFailure };

void mapStatus(uint32_t win32Status, eZeroMeans zeroMeans, tStatusRecord& record, const char* file,
               int32_t line) noexcept {
  if (file == nullptr) file = "";
  if (win32Status == 0 && zeroMeans == eZeroMeans::kSuccess) {
    // Success: by the merge rule this leaves the record as it is.
    record.merge(kWin32StatusMapping[0].status, kComponentName, file, line);
    return;
  }
  for (size_t i = 1; i < kWin32StatusMappingCount; ++i) {
    const tWin32StatusMapping& entry = kWin32StatusMapping[i];
    if (entry.win32Status != win32Status) continue;
    traceDebug(kTraceLevel, "win32Status: %x from %s:%d => orvoStatus: %d", win32Status, file, line,
               entry.status);
    record.merge(entry.status, kComponentName, file, line);
    return;
  }
  if (win32Status == 0) {
    traceDebug(kTraceLevel, "A failed call left no error, from %s:%d", file, line);
  } else {
    traceDebug(kTraceLevel, "Unmapped status was %x, from %s:%d", win32Status, file, line);
  }
  record.merge(kOrvoStatusGeneralFailure, kComponentName, file, line);
}

}  // namespace

void mapWin32Status(uint32_t win32Status, tStatusRecord& record, const char* file,
                    int32_t line) noexcept {
  mapStatus(win32Status, eZeroMeans::kSuccess, record, file, line);
}

void mapFailedCall(uint32_t win32Status, tStatusRecord& record, const char* file,
                   int32_t line) noexcept {
  mapStatus(win32Status, eZeroMeans::kFailure, record, file, line);
}

}  // namespace kqvexilbdu::nKQORVO000
