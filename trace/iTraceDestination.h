// A sink for trace text. The operations keep their order: it is the order of the
// interface's virtual table.
#pragma once

#include <cstdint>

namespace kqvexilbdu::nKQORVO000 {

class iTraceDestination {
 public:
  virtual ~iTraceDestination() = default;

  // Writes exactly `length` characters of `data`, which need not be NUL-terminated.
  virtual void writeCounted(const char* data, uint32_t length) = 0;
  // Writes a NUL-terminated text.
  virtual void writeText(const char* text) = 0;
  // Hands on whatever the sink holds back.
  virtual void flush() = 0;
  // Copies the command-line option that selects this sink into `buffer`, never past
  // `size` bytes and always NUL-terminated when `size` is not 0; stores the option's
  // length plus its NUL in `neededSize` when that is not null. Returns where copying
  // stopped: the copied NUL, `buffer` + `size` when the option was cut, null for a null
  // buffer.
  virtual char* getSelectionOption(char* buffer, uint32_t size, uint32_t* neededSize) const = 0;
  virtual bool isAvailable() const = 0;
  // Lets go of whatever the sink writes to; later writes may go nowhere.
  virtual void close() = 0;
  virtual const char* getName() const = 0;

 protected:
  constexpr iTraceDestination() noexcept = default;
  iTraceDestination(const iTraceDestination&) = default;
  iTraceDestination& operator=(const iTraceDestination&) = default;
};

}  // namespace kqvexilbdu::nKQORVO000
