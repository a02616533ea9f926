// A small streaming JSON writer: it places the commas and escapes strings (control
// characters, quotes, backslashes, and bytes that are not UTF-8, which become U+FFFD).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

class tJsonWriter {
 public:
  explicit tJsonWriter(std::FILE* out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member of the open object.
  void key(std::string_view name);

  void string(std::string_view text);
  void number(int64_t value);
  void number(uint64_t value);
  void number(double value, int decimals);
  void boolean(bool value);
  void null();

  // Depth of open objects and arrays.
  size_t depth() const noexcept { return needsComma_.size(); }

 private:
  void beforeValue();
  void raw(std::string_view text);

  std::FILE* out_;
  std::vector<bool> needsComma_;  // one entry per open object or array
  bool afterKey_ = false;
};

// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(std::string_view text);

}  // namespace kqvexilbdu::tool
