// Just enough JSON to check the tool's output: a strict parser (RFC 8259 grammar, one value
// and nothing after it) into a small tree.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool::test {

struct tJson {
  enum class eType { kNull, kBool, kNumber, kString, kArray, kObject } type = eType::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<tJson> items;
  std::map<std::string, tJson> members;

  // The member `name` of an object; a null value when there is none.
  const tJson& operator[](const std::string& name) const;
  bool has(const std::string& name) const { return members.count(name) != 0; }
};

// The value that `text` holds, or nothing (with the reason in `error`) when it is not valid
// JSON; an object with a name twice is refused too.
std::optional<tJson> parseJson(std::string_view text, std::string* error = nullptr);

}  // namespace kqvexilbdu::tool::test
