#include "tools/kqvyrbd/board/dataFiles.h"

#include <algorithm>
#include <string>

#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

namespace {

// How much of a stream is read when it is opened: enough to know it is not empty.
constexpr size_t kFirstRead = 64 * 1024;

}  // namespace

tInputData::tInputData(std::string_view path, uint64_t maxLength, std::string limit)
    : file_(path), maxLength_(maxLength), limit_(std::move(limit)) {
  // Files of /proc and /sys are regular files of size 0 that do have contents.
  if (file_.sizeKnown() && file_.size() > 0) {
    checkLength(file_.size());
    all_ = file_.map();
    haveAll_ = true;
    return;
  }
  first_.resize(kFirstRead);
  first_.resize(file_.read(first_));
  if (first_.empty()) throw tUsageError(displayName() + " is empty: there is nothing to send");
  checkLength(first_.size());
}

size_t tInputData::readStream(std::span<uint8_t> buffer) {
  const size_t fromFirst = std::min(buffer.size(), first_.size() - firstTaken_);
  std::copy_n(first_.begin() + static_cast<std::ptrdiff_t>(firstTaken_), fromFirst, buffer.begin());
  firstTaken_ += fromFirst;
  if (fromFirst == buffer.size()) return fromFirst;
  return fromFirst + file_.read(buffer.subspan(fromFirst));
}

void tInputData::checkLength(uint64_t length) const {
  if (length > maxLength_) {
    const bool sized = file_.sizeKnown() && file_.size() > 0;
    throw tUsageError(displayName() + " is " + (sized ? "" : "more than ") +
                      std::to_string(length) + " bytes long; at most " +
                      std::to_string(maxLength_) + " bytes fit in " + limit_);
  }
}

std::optional<uint64_t> tInputData::knownLength() const {
  if (haveAll_) return all_.size();
  return std::nullopt;
}

std::span<const uint8_t> tInputData::next(size_t count) {
  if (haveAll_) {
    const auto piece = at(position_, count);
    position_ += piece.size();
    return piece;
  }
  chunk_.resize(count);
  const size_t got = readStream(chunk_);
  chunk_.resize(got);
  checkLength(position_ + got);
  position_ += got;
  return chunk_;
}

std::span<const uint8_t> tInputData::at(uint64_t offset, size_t count) const {
  if (offset >= all_.size()) return {};
  return all_.subspan(offset, std::min<uint64_t>(count, all_.size() - offset));
}

std::span<const uint8_t> tInputData::whole() {
  if (haveAll_) return all_;
  constexpr size_t kStep = 1 << 20;
  std::vector<uint8_t> data;
  for (;;) {
    const size_t had = data.size();
    data.resize(had + kStep);
    const size_t got = readStream({data.data() + had, kStep});
    data.resize(had + got);
    checkLength(data.size());
    if (got < kStep) break;
  }
  if (data.empty()) throw tUsageError(displayName() + " is empty: there is nothing to send");
  chunk_ = std::move(data);
  all_ = chunk_;
  haveAll_ = true;
  position_ = 0;
  return all_;
}

void writeOutputFile(std::string_view path, std::span<const uint8_t> data) {
  tOutputFile file(path);
  file.write(data);
  file.commit();
}

std::vector<uint8_t> readInputFile(std::string_view path, uint64_t maxLength, std::string limit) {
  tInputData input(path, maxLength, std::move(limit));
  const auto data = input.whole();
  return {data.begin(), data.end()};
}

}  // namespace kqvexilbdu::tool
