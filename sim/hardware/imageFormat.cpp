#include "sim/hardware/imageFormat.h"

#include <array>
#include <cstring>

#include "base/driver/driverStatus.h"
#include "sim/hardware/boardMap.h"
#include "sim/hardware/callerMemory.h"

namespace kqvexilbdu::emu {
namespace {

enum class eFit { kWithin, kExactly };

// The header's own rules: the magic of the kind and a payload that fits in `available`
// bytes (or fills them exactly).
int32_t checkHeader(const tImageHeader& header, uint32_t magic, uint64_t available, eFit fit) {
  const uint64_t total = uint64_t{header.payloadLength} + sizeof(tImageHeader);
  if (header.magic != magic) return kDriverStatusBadImageHeader;
  if (total > available || (fit == eFit::kExactly && total != available)) {
    return kDriverStatusBadImageHeader;
  }
  return kDriverStatusSuccess;
}

// The header and the CRC of the payload, read from the caller's memory in pieces.
int32_t checkCallerImage(uint64_t callerAddress, uint32_t length, uint32_t magic, eFit fit,
                         tImageHeader& header) {
  if (length < sizeof(tImageHeader)) return kDriverStatusBadImageHeader;
  if (!copyFromCaller(&header, callerAddress, sizeof header)) {
    return kDriverStatusBufferNotAccessible;
  }
  if (const int32_t status = checkHeader(header, magic, length, fit);
      status != kDriverStatusSuccess) {
    return status;
  }
  std::array<uint8_t, 4096> piece;
  uint32_t crc = 0;
  for (uint32_t done = 0; done < header.payloadLength;) {
    const uint32_t size = std::min<uint32_t>(piece.size(), header.payloadLength - done);
    if (!copyFromCaller(piece.data(), callerAddress + sizeof header + done, size)) {
      return kDriverStatusBufferNotAccessible;
    }
    crc = crc32(crc, std::span<const uint8_t>(piece.data(), size));
    done += size;
  }
  return crc == header.payloadCrc ? kDriverStatusSuccess : kDriverStatusImageChecksumMismatch;
}

}  // namespace

std::vector<uint8_t> makeImage(uint32_t magic, uint32_t version, std::span<const uint8_t> payload) {
  const tImageHeader header{magic, version, static_cast<uint32_t>(payload.size()),
                            crc32(0, payload)};
  std::vector<uint8_t> image(sizeof header + payload.size());
  std::memcpy(image.data(), &header, sizeof header);
  if (!payload.empty()) std::memcpy(image.data() + sizeof header, payload.data(), payload.size());
  return image;
}

int32_t checkCallerCpldData(uint64_t callerAddress, uint32_t length, tImageHeader& header) {
  if (length > board::kCpldMaxLength) return kDriverStatusBadImageHeader;
  return checkCallerImage(callerAddress, length, kCpldDataMagic, eFit::kExactly, header);
}

int32_t checkCallerFpgaImage(uint64_t callerAddress, uint32_t length, tImageHeader& header) {
  return checkCallerImage(callerAddress, length, kFpgaImageMagic, eFit::kWithin, header);
}

int32_t checkStoredFpgaImage(const tSparseMemory& memory, uint64_t offset, uint64_t available,
                             tImageHeader& header) {
  if (available < sizeof header || !memory.contains(offset, sizeof header)) {
    return kDriverStatusBadImageHeader;
  }
  memory.read(offset, &header, sizeof header);
  if (const int32_t status = checkHeader(header, kFpgaImageMagic, available, eFit::kWithin);
      status != kDriverStatusSuccess) {
    return status;
  }
  uint32_t crc = 0;
  memory.visitForReading(offset + sizeof header, header.payloadLength,
                         [&crc](uint64_t, std::span<const uint8_t> bytes) {
                           crc = crc32(crc, bytes);
                           return true;
                         });
  return crc == header.payloadCrc ? kDriverStatusSuccess : kDriverStatusImageChecksumMismatch;
}

}  // namespace kqvexilbdu::emu
