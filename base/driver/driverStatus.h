// The status codes that the simulated board's driver answers in `statusOut`.
//
// They live in a range of their own (420000 to 420999) so that they never meet the
// library's codes: negative values are errors, positive values warnings, as the library
// reads them. Names and meanings are listed for programs that show a driver's answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu::emu {

// One list (X-macro) for the enumeration and the table, so that they cannot drift apart.
#define KQVYRBD_SIM_DRIVER_STATUS(X)                                                            \
  X(kDriverStatusSuccess, 0, "success")                                                         \
  X(kDriverStatusAddressOutOfRange, -420001, "address or length outside the board's memory")    \
  X(kDriverStatusMisaligned, -420002, "address not aligned as the operation requires")          \
  X(kDriverStatusKeyRefused, -420003, "key refused: the digest does not match the board's key") \
  X(kDriverStatusReadOnlyRegister, -420004, "register is read-only")                            \
  X(kDriverStatusNoSuchChannel, -420005, "no such sensor channel")                              \
  X(kDriverStatusNullBuffer, -420006, "null buffer address")                                    \
  X(kDriverStatusBufferNotAccessible, -420007, "buffer not accessible in the calling process")  \
  X(kDriverStatusThermalShutdown, -420008, "board in thermal shutdown: reconfigure it")         \
  X(kDriverStatusThresholdOutOfRange, -420009, "shutdown threshold above 120")                  \
  X(kDriverStatusBadImageHeader, -420010, "bad image header (magic, length or size)")           \
  X(kDriverStatusImageChecksumMismatch, -420011, "image checksum mismatch")                     \
  X(kDriverStatusFlashVerifyFailed, -420012, "flash verify failed: the area was not erased")    \
  X(kDriverStatusStreamFull, -420013, "byte stream full: the data does not fit")                \
  X(kDriverStatusTooManyStreams, -420014, "too many byte streams hold data")                    \
  X(kDriverStatusStorageFault, -420015,                                                         \
    "storage fault: the board could not keep the change; it holds what it held before")         \
  X(kDriverStatusTemperatureAboveThreshold, 420100, "temperature above the shutdown threshold") \
  X(kDriverStatusStreamEmpty, 420101, "byte stream empty: nothing was read")

enum tDriverStatus : int32_t {
#define KQVYRBD_SIM_ENUM_ENTRY(name, value, meaning) name = value,
  KQVYRBD_SIM_DRIVER_STATUS(KQVYRBD_SIM_ENUM_ENTRY)
#undef KQVYRBD_SIM_ENUM_ENTRY
};

struct tDriverStatusInfo {
  int32_t code;
  const char* name;     // "kDriverStatusKeyRefused"
  const char* meaning;  // one line of text
};

// Every code above, success first, in the order of the list.
extern const tDriverStatusInfo kDriverStatusTable[];
extern const size_t kDriverStatusCount;

// The entry of `code`, or null for a code this driver never answers.
const tDriverStatusInfo* findDriverStatus(int32_t code) noexcept;

}  // namespace kqvexilbdu::emu
