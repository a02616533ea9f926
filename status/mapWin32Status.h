// Translation of Win32 error values into the library's status codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status/tStatusRecord.h"

namespace kqvexilbdu::nKQORVO000 {

struct tWin32StatusMapping {
  uint32_t win32Status;
  int32_t status;
};

// 22 entries: entry 0 is the success entry and is never searched; entries 1 to 21 are
// searched in order.
inline constexpr size_t kWin32StatusMappingCount = 22;
extern const tWin32StatusMapping kWin32StatusMapping[kWin32StatusMappingCount];

// Merges the status code of `win32Status` into `record`, naming the reporting site
// (`file`, `line`). Call it with the error of the failed call before any other system
// call can change the last error. A value the table does not list becomes -52003.
void mapWin32Status(uint32_t win32Status, tStatusRecord& record, const char* file,
                    int32_t line) noexcept;

// As mapWin32Status, for the last error of a system call that reported failure: a failed
// call is an error even when the system gives it no error value (0), and then becomes
// -52003, as any error without a code of its own does.
void mapFailedCall(uint32_t win32Status, tStatusRecord& record, const char* file,
                   int32_t line) noexcept;

}  // namespace kqvexilbdu::nKQORVO000

// Maps `win32Status` into `record` with the line of the reporting statement.
#define KQVYRBD_MAP_WIN32(win32Status, record, fileName) \
  ::kqvexilbdu::nKQORVO000::mapWin32Status((win32Status), (record), (fileName), __LINE__)

// Maps the last error of a call that failed into `record`, with the line of the statement.
#define KQVYRBD_MAP_FAILED_CALL(win32Status, record, fileName) \
  ::kqvexilbdu::nKQORVO000::mapFailedCall((win32Status), (record), (fileName), __LINE__)
