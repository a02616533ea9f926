// The status record that collects one call's outcome on its way through the layers.
//
// Its layout is fixed (208 bytes, little-endian). A record announces its own length in
// `size`; a record whose size is below 208 is a code-only record, of which only `size`
// and `code` may ever be touched. `merge` and `mergeRecord` are the only ways a code
// enters a record: the first error wins, an error replaces a warning, a warning replaces
// only success, and success never clears a code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu {

// Component name written with every code the library records.
inline constexpr const char kComponentName[] = "kqVyrBDu";

struct tStatusRecord {
  static constexpr uint32_t kFullSize = 208;
  static constexpr size_t kComponentCapacity = 10;
  static constexpr size_t kFileCapacity = 101;
  static constexpr size_t kExtraCapacity = 10;

  uint32_t size;
  int32_t code;
  char component[kComponentCapacity];
  char file[kFileCapacity];
  char reserved119;  // alignment; never written
  int32_t line;
  uint32_t reserved124;  // alignment; never written
  uint64_t extra[kExtraCapacity];

  // A fresh record: full size, code 0, empty names, line 0, empty extra list.
  tStatusRecord() noexcept;

  bool merge(int32_t newCode, const char* componentName, const char* fileName,
             int32_t lineNumber) noexcept;
  bool mergeRecord(const tStatusRecord& other) noexcept;

  bool isFullSize() const noexcept { return size >= kFullSize; }
  bool holdsError() const noexcept { return code < 0; }
};

static_assert(sizeof(tStatusRecord) == 208);
static_assert(offsetof(tStatusRecord, size) == 0);
static_assert(offsetof(tStatusRecord, code) == 4);
static_assert(offsetof(tStatusRecord, component) == 8);
static_assert(offsetof(tStatusRecord, file) == 18);
static_assert(offsetof(tStatusRecord, reserved119) == 119);
static_assert(offsetof(tStatusRecord, line) == 120);
static_assert(offsetof(tStatusRecord, reserved124) == 124);
static_assert(offsetof(tStatusRecord, extra) == 128);

}  // namespace kqvexilbdu

// Merges `code` into `record` with the library's component name, the given source file
// name and the line of the merging statement.
#define KQVYRBD_MERGE(record, code, fileName) \
  (record).merge((code), ::kqvexilbdu::kComponentName, (fileName), __LINE__)
