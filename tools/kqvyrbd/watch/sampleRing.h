// One reading over time: the latest samples of one series in a ring of fixed size, so that
// a watcher that runs for weeks holds as much as one that has just started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kqvexilbdu::tool::watch {

struct tSample {
  int64_t unixMs = 0;  // when it was read: milliseconds since 1970 (UTC)
  double value = 0.0;  // in the series' unit; meaningless without hasValue()
  int32_t status = 0;  // the library's answer to the call that read it

  // A failed call (an error status) gives no value; a warning keeps its value.
  bool hasValue() const noexcept { return status >= 0; }
};

class tSampleRing {
 public:
  explicit tSampleRing(size_t capacity) : samples_(capacity == 0 ? 1 : capacity) {}

  void push(const tSample& sample) noexcept {
    samples_[next_] = sample;
    next_ = (next_ + 1) % samples_.size();
    if (size_ < samples_.size()) ++size_;
  }

  size_t size() const noexcept { return size_; }
  size_t capacity() const noexcept { return samples_.size(); }

  // The kept samples, oldest first; `last` keeps only that many of the newest.
  std::vector<tSample> ordered(size_t last = SIZE_MAX) const {
    const size_t count = last < size_ ? last : size_;
    std::vector<tSample> out;
    out.reserve(count);
    const size_t first = (next_ + samples_.size() - count) % samples_.size();
    for (size_t index = 0; index < count; ++index) {
      out.push_back(samples_[(first + index) % samples_.size()]);
    }
    return out;
  }

 private:
  std::vector<tSample> samples_;
  size_t next_ = 0;
  size_t size_ = 0;
};

}  // namespace kqvexilbdu::tool::watch
