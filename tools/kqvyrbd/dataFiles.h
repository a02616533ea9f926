// Bulk data from and to files: a path, or "-" for stdin and stdout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

// The whole of the file (or of stdin for "-"). Throws tUsageError when it cannot be read or
// is longer than `maxLength` bytes.
std::vector<uint8_t> readInputFile(std::string_view path, uint64_t maxLength);

// Writes `data` to the file (or to stdout for "-"), replacing what it held. Throws
// tToolError when it cannot be written.
void writeOutputFile(std::string_view path, std::span<const uint8_t> data);

}  // namespace kqvexilbdu::tool
