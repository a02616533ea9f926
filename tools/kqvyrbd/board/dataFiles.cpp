#include "tools/kqvyrbd/board/dataFiles.h"

#include <algorithm>
#include <string>

#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

tInputData::tInputData(std::string_view path, uint64_t maxLength, std::string limit)
    : file_(path), maxLength_(maxLength), limit_(std::move(limit)) {
  if (!file_.sizeKnown()) return;
  if (file_.size() == 0) {
    throw tUsageError(displayName() + " is empty: there is nothing to send");
  }
  checkLength(file_.size());
  all_ = file_.map();
  haveAll_ = true;
}

void tInputData::checkLength(uint64_t length) const {
  if (length > maxLength_) {
    throw tUsageError(displayName() + " is " + (file_.sizeKnown() ? "" : "more than ") +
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
  const size_t got = file_.read(chunk_);
  chunk_.resize(got);
  if (position_ == 0 && got == 0) {
    throw tUsageError(displayName() + " is empty: there is nothing to send");
  }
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
    const size_t got = file_.read({data.data() + had, kStep});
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

std::vector<uint8_t> readInputFile(std::string_view path, uint64_t maxLength) {
  tInputData input(path, maxLength);
  const auto data = input.whole();
  return {data.begin(), data.end()};
}

}  // namespace kqvexilbdu::tool
