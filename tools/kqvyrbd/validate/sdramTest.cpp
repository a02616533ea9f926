#include "tools/kqvyrbd/validate/sdramTest.h"

#include <algorithm>

#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/transfer.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

using tClock = std::chrono::steady_clock;

// The chunks of an area: offsets and lengths of at most one transfer's chunk.
template <typename tVisit>
std::optional<std::string> forEachChunk(uint32_t length, tVisit visit) {
  for (uint64_t offset = 0; offset < length; offset += kChunkLength) {
    const auto size = static_cast<size_t>(std::min<uint64_t>(kChunkLength, length - offset));
    if (auto failure = visit(offset, size)) return failure;
  }
  return std::nullopt;
}

std::string differences(const tComparison& comparison, uint32_t areaAddress) {
  return std::to_string(comparison.differingBytes) + " bytes differ, the first at " +
         hexWord(areaAddress + comparison.firstDifference);
}

}  // namespace

double tThroughput::perSecond() const noexcept {
  const double seconds = std::chrono::duration<double>(time).count();
  return seconds > 0.0 ? static_cast<double>(bytes) / seconds : 0.0;
}

int32_t tSdramTest::write(uint64_t offset, std::span<const uint8_t> bytes, tThroughput* timing) {
  const auto start = tClock::now();
  const int32_t status =
      kqVyrBD_writeSdram(rin_, static_cast<uint32_t>(area_.address + offset), bytes.data(),
                         static_cast<uint32_t>(bytes.size()), key_);
  if (timing != nullptr && status >= 0) {
    timing->time += tClock::now() - start;
    timing->bytes += bytes.size();
  }
  return status;
}

int32_t tSdramTest::read(uint64_t offset, std::span<uint8_t> bytes, tThroughput* timing) {
  const auto start = tClock::now();
  const int32_t status = kqVyrBD_readSdram(rin_, static_cast<uint32_t>(area_.address + offset),
                                           bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (timing != nullptr && status >= 0) {
    timing->time += tClock::now() - start;
    timing->bytes += bytes.size();
  }
  return status;
}

std::string tSdramTest::place(uint64_t offset) const { return hexWord(area_.address + offset); }

bool tSdramTest::stopHere() {
  if (interruptRequested()) interrupted_ = true;
  return interrupted_;
}

std::optional<std::string> tSdramTest::runPatterns() {
  const size_t chunkLength = std::min<size_t>(kChunkLength, area_.length);
  std::vector<uint8_t> expected(chunkLength), found(chunkLength);
  for (const ePattern pattern : kPatterns) {
    writes_ = {};
    reads_ = {};
    if (auto failure = writePattern(pattern, expected)) return failure;
    if (auto failure = verifyPattern(pattern, expected, found)) return failure;
    if (interrupted_) return std::nullopt;
    done_.push_back(pattern);
    bestWrite_ = std::max(bestWrite_, writes_.perSecond());
    bestRead_ = std::max(bestRead_, reads_.perSecond());
  }
  return std::nullopt;
}

std::optional<std::string> tSdramTest::writePattern(ePattern pattern, std::span<uint8_t> chunk) {
  return forEachChunk(area_.length,
                      [&](uint64_t offset, size_t size) -> std::optional<std::string> {
                        if (stopHere()) return std::nullopt;
                        const auto bytes = chunk.first(size);
                        fillPattern(pattern, area_.address, seed_, offset, bytes);
                        const int32_t status = write(offset, bytes, &writes_);
                        // A refused first call leaves the area as it was.
                        wroteAny_ = wroteAny_ || status >= 0;
                        if (status >= 0) return std::nullopt;
                        return std::string("writing ") + patternName(pattern) + " at " +
                               place(offset) + ": " + statusWords(status);
                      });
}

std::optional<std::string> tSdramTest::verifyPattern(ePattern pattern, std::span<uint8_t> expected,
                                                     std::span<uint8_t> found) {
  tComparison comparison;
  auto failure =
      forEachChunk(area_.length, [&](uint64_t offset, size_t size) -> std::optional<std::string> {
        if (stopHere()) return std::nullopt;
        const int32_t status = read(offset, found.first(size), &reads_);
        if (status < 0) {
          return std::string("reading back ") + patternName(pattern) + " at " + place(offset) +
                 ": " + statusWords(status);
        }
        fillPattern(pattern, area_.address, seed_, offset, expected.first(size));
        compareBytes(expected.first(size), found.first(size), offset, comparison);
        return std::nullopt;
      });
  if (failure) return failure;
  if (comparison.same()) return std::nullopt;
  return std::string(patternName(pattern)) + ": " + differences(comparison, area_.address);
}

std::optional<std::string> tSdramTest::save(std::span<uint8_t> saved) {
  return forEachChunk(
      area_.length, [&](uint64_t offset, size_t size) -> std::optional<std::string> {
        const int32_t status = read(offset, saved.subspan(offset, size), nullptr);
        if (status >= 0) return std::nullopt;
        return "reading the area at " + place(offset) + " to save it: " + statusWords(status);
      });
}

std::optional<std::string> tSdramTest::restore(std::span<const uint8_t> saved) {
  // Every chunk is tried, also after one failed: as much as can be put back is.
  std::optional<std::string> failure;
  forEachChunk(area_.length, [&](uint64_t offset, size_t size) -> std::optional<std::string> {
    const int32_t status = write(offset, saved.subspan(offset, size), nullptr);
    if (status < 0 && !failure) {
      failure = "writing the saved bytes back at " + place(offset) + ": " + statusWords(status);
    }
    return std::nullopt;
  });
  if (failure) return failure;
  std::vector<uint8_t> found(std::min<size_t>(kChunkLength, area_.length));
  tComparison comparison;
  failure =
      forEachChunk(area_.length, [&](uint64_t offset, size_t size) -> std::optional<std::string> {
        const int32_t status = read(offset, std::span(found).first(size), nullptr);
        if (status < 0) {
          return "reading the saved bytes back at " + place(offset) + ": " + statusWords(status);
        }
        compareBytes(saved.subspan(offset, size), std::span(found).first(size), offset, comparison);
        return std::nullopt;
      });
  if (failure) return failure;
  if (comparison.same()) return std::nullopt;
  return "the bytes put back read differently: " + differences(comparison, area_.address);
}

}  // namespace kqvexilbdu::tool
