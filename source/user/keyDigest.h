// The 32-bit digest of a caller's key string that write and modify requests carry.
//
// It is CityHash32 (version 1.1) of the key's bytes. The driver compares digests, so the
// value must match the published function bit for bit, on every platform and whatever
// the signedness of plain char.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu {

// CityHash32 of `length` bytes at `data`. A null `data` counts as zero bytes.
uint32_t cityHash32(const void* data, size_t length) noexcept;

// CityHash32 of the bytes of the NUL-terminated `key`, the NUL not counted. No
// encoding conversion, trimming or case folding takes place; a null key digests as the
// empty key.
uint32_t keyDigest(const char* key) noexcept;

}  // namespace kqvexilbdu
