// The default trace sink: text goes through tracePrint to the debugger output.
#pragma once

#include "trace/iTraceDestination.h"

namespace kqvexilbdu::nKQORVO000 {

class tConsoleTraceDestination final : public iTraceDestination {
 public:
  static constexpr const char kSelectionOption[] = " --destination orvo";
  static constexpr const char kName[] = "kqsdbg_printf";

  constexpr tConsoleTraceDestination() noexcept = default;
  ~tConsoleTraceDestination() override = default;

  void writeCounted(const char* data, uint32_t length) override;
  void writeText(const char* text) override;
  void flush() override {}
  char* getSelectionOption(char* buffer, uint32_t size, uint32_t* neededSize) const override;
  bool isAvailable() const override { return true; }
  void close() override {}
  const char* getName() const override { return kName; }
};

}  // namespace kqvexilbdu::nKQORVO000
