/*
 * kqVyrBDuStatus.h: names and meanings of the status codes that kqVyrBDu raises itself,
 * for applications that log or show what a call returned.
 *
 * Header only (static inline, C99 and C++): the library exports nothing for it. A name
 * is the library's own ("kOrvoStatusInvalidParameter", "success" for 0), the same that
 * its trace output and the kqvyrbd tool show. A code that the library does not raise
 * comes from the board's driver: both functions answer NULL for it, and only the driver's
 * documentation can say what it means.
 */
#ifndef KQVYRBDU_STATUS_H
#define KQVYRBDU_STATUS_H

#include <stddef.h>
#include <stdint.h>

#include "kqVyrBDu.h"

/* 0 is success, a negative code an error, a positive code a warning (the call did its
 * work and reports something about it). */
#define KQVYRBD_IS_ERROR(code) ((int32_t)(code) < 0)
#define KQVYRBD_IS_WARNING(code) ((int32_t)(code) > 0)

/* X(constant, name, meaning) for every code of the library, success first. Applications
 * may use it to list the codes; the two functions below are made from it. */
#define KQVYRBD_STATUS_LIST(X)                                                                    \
  X(KQVYRBD_STATUS_SUCCESS, "success", "success")                                                 \
  X(KQVYRBD_STATUS_OUT_OF_MEMORY, "kOrvoStatusOutOfMemory",                                       \
    "not enough memory or system resources")                                                      \
  X(KQVYRBD_STATUS_NOT_SUPPORTED, "kOrvoStatusNotSupported", "the operation is not supported")    \
  X(KQVYRBD_STATUS_GENERAL_FAILURE, "kOrvoStatusGeneralFailure",                                  \
    "a device or system failure, or a system error that has no code of its own")                  \
  X(KQVYRBD_STATUS_INVALID_PARAMETER, "kOrvoStatusInvalidParameter", "an invalid parameter")      \
  X(KQVYRBD_STATUS_NOT_FOUND, "kOrvoStatusNotFound", "the object does not exist")                 \
  X(KQVYRBD_STATUS_TIMEOUT, "kOrvoStatusTimeout", "a time-out ran out")                           \
  X(KQVYRBD_STATUS_INTERNAL_ERROR, "kOrvoStatusInternalError", "an internal error of the system") \
  X(KQVYRBD_STATUS_ACCESS_DENIED, "kOrvoStatusAccessDenied", "access denied")                     \
  X(KQVYRBD_STATUS_NOT_READY, "kOrvoStatusNotReady", "the device is not ready")                   \
  X(KQVYRBD_STATUS_ASYNC_IO_PENDING, "kOrvoStatusAsyncIoPending",                                 \
    "warning: the system left a request pending")                                                 \
  X(KQVYRBD_STATUS_END_OF_DATA, "kOrvoStatusEndOfData", "end of data reached")                    \
  X(KQVYRBD_STATUS_ALREADY_EXISTS, "kOrvoStatusAlreadyExists", "the object already exists")       \
  X(KQVYRBD_STATUS_BUFFER_TOO_SMALL, "kOrvoStatusBufferTooSmall",                                 \
    "a buffer is too small for the data")                                                         \
  X(KQVYRBD_STATUS_DEVICE_REMOVED, "kOrvoStatusDeviceRemoved", "the device has been removed")     \
  X(KQVYRBD_STATUS_INSUFFICIENT_POWER, "kOrvoStatusInsufficientPower",                            \
    "not enough power for the operation")                                                         \
  X(KQVYRBD_STATUS_BUSY, "kOrvoStatusBusy", "the device or resource is busy")                     \
  X(KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE, "kVyrStatusFrequencyOutOfRange",                       \
    "the FPGA frequency counter reading is outside its valid range")                              \
  X(KQVYRBD_STATUS_BOARD_NOT_FOUND, "kVyrStatusBoardNotFound",                                    \
    "no board has the requested RIN or serial number")

/* The library's name of `code`, or NULL for a code that the library does not raise. */
static inline const char* kqVyrBD_statusName(int32_t code) {
  switch (code) {
#define KQVYRBD_STATUS_NAME_CASE(constant, name, meaning) \
  case constant:                                          \
    return name;
    KQVYRBD_STATUS_LIST(KQVYRBD_STATUS_NAME_CASE)
#undef KQVYRBD_STATUS_NAME_CASE
    default:
      return NULL;
  }
}

/* One line saying what `code` means, or NULL for a code that the library does not raise. */
static inline const char* kqVyrBD_statusMeaning(int32_t code) {
  switch (code) {
#define KQVYRBD_STATUS_MEANING_CASE(constant, name, meaning) \
  case constant:                                             \
    return meaning;
    KQVYRBD_STATUS_LIST(KQVYRBD_STATUS_MEANING_CASE)
#undef KQVYRBD_STATUS_MEANING_CASE
    default:
      return NULL;
  }
}

#endif /* KQVYRBDU_STATUS_H */
