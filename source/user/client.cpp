// The call frame shared by the exported functions. The functions themselves live in
// one file per group: serialNumber, monitoring, bar32, transfer, flash, configuration.
#include "source/user/client.h"

#include "include/kqVyrBDu.h"

#ifndef KQVYRBDU_VERSION_TEXT
#error "KQVYRBDU_VERSION_TEXT: every build of the library says which version it is"
#endif

namespace kqvexilbdu {

// The library's version in its file, where a program finds it without a call (the export
// list stays as it is): "kqVyrBDu library version 1.0.0". On Windows the DLL's version
// resource says the same.
[[gnu::used]] constexpr char kVersionMark[] = KQVYRBDU_VERSION_MARK_PREFIX KQVYRBDU_VERSION_TEXT;

// The public header spells the library's own codes for C callers; they must not drift.
static_assert(KQVYRBD_STATUS_SUCCESS == kOrvoStatusSuccess);
static_assert(KQVYRBD_STATUS_OUT_OF_MEMORY == kOrvoStatusOutOfMemory);
static_assert(KQVYRBD_STATUS_NOT_SUPPORTED == kOrvoStatusNotSupported);
static_assert(KQVYRBD_STATUS_GENERAL_FAILURE == kOrvoStatusGeneralFailure);
static_assert(KQVYRBD_STATUS_INVALID_PARAMETER == kOrvoStatusInvalidParameter);
static_assert(KQVYRBD_STATUS_NOT_FOUND == kOrvoStatusNotFound);
static_assert(KQVYRBD_STATUS_TIMEOUT == kOrvoStatusTimeout);
static_assert(KQVYRBD_STATUS_INTERNAL_ERROR == kOrvoStatusInternalError);
static_assert(KQVYRBD_STATUS_ACCESS_DENIED == kOrvoStatusAccessDenied);
static_assert(KQVYRBD_STATUS_NOT_READY == kOrvoStatusNotReady);
static_assert(KQVYRBD_STATUS_ASYNC_IO_PENDING == kOrvoStatusAsyncIoPending);
static_assert(KQVYRBD_STATUS_END_OF_DATA == kOrvoStatusEndOfData);
static_assert(KQVYRBD_STATUS_ALREADY_EXISTS == kOrvoStatusAlreadyExists);
static_assert(KQVYRBD_STATUS_BUFFER_TOO_SMALL == kOrvoStatusBufferTooSmall);
static_assert(KQVYRBD_STATUS_DEVICE_REMOVED == kOrvoStatusDeviceRemoved);
static_assert(KQVYRBD_STATUS_INSUFFICIENT_POWER == kOrvoStatusInsufficientPower);
static_assert(KQVYRBD_STATUS_BUSY == kOrvoStatusBusy);
static_assert(KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE == kVyrStatusFrequencyOutOfRange);
static_assert(KQVYRBD_STATUS_BOARD_NOT_FOUND == kVyrStatusBoardNotFound);

bool tArgumentTests::require(bool accepted, int32_t line) noexcept {
  if (accepted) return true;
  record_.merge(kOrvoStatusInvalidParameter, kComponentName, kClientFileName, line);
  return false;
}

}  // namespace kqvexilbdu
