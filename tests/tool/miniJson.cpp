#include "tests/tool/miniJson.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace kqvexilbdu::tool::test {
namespace {

class tParser {
 public:
  explicit tParser(std::string_view text) : text_(text) {}

  tJson document() {
    tJson value = parseValue();
    skipSpace();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " at offset " + std::to_string(at_));
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }

  bool takeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  tJson parseValue() {
    skipSpace();
    if (at_ >= text_.size()) fail("missing value");
    tJson value;
    const char c = text_[at_];
    if (c == '{') return parseObject();
    if (c == '[') return parseArray();
    if (c == '"') {
      value.type = tJson::eType::kString;
      value.text = parseString();
    } else if (takeWord("true") || takeWord("false")) {
      value.type = tJson::eType::kBool;
      value.boolean = c == 't';
    } else if (takeWord("null")) {
      value.type = tJson::eType::kNull;
    } else {
      value.type = tJson::eType::kNumber;
      value.number = parseNumber();
    }
    return value;
  }

  tJson parseObject() {
    tJson value;
    value.type = tJson::eType::kObject;
    expect('{');
    if (take('}')) return value;
    do {
      skipSpace();
      if (at_ >= text_.size() || text_[at_] != '"') fail("expected a member name");
      const std::string name = parseString();
      expect(':');
      if (!value.members.emplace(name, parseValue()).second) fail("member '" + name + "' twice");
    } while (take(','));
    expect('}');
    return value;
  }

  tJson parseArray() {
    tJson value;
    value.type = tJson::eType::kArray;
    expect('[');
    if (take(']')) return value;
    do {
      value.items.push_back(parseValue());
    } while (take(','));
    expect(']');
    return value;
  }

  std::string parseString() {
    ++at_;  // the opening quote
    std::string text;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        text += static_cast<char>(c);
        ++at_;
        continue;
      }
      if (++at_ >= text_.size()) fail("unfinished escape");
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          text += escape;
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'u':
          if (at_ + 4 > text_.size()) fail("short \\u escape");
          for (size_t i = 0; i < 4; ++i) {
            if (std::isxdigit(static_cast<unsigned char>(text_[at_ + i])) == 0) {
              fail("bad \\u escape");
            }
          }
          text += '?';  // the tests look at ASCII text only
          at_ += 4;
          break;
        default:
          fail("unknown escape");
      }
    }
    if (at_ >= text_.size()) fail("unfinished string");
    ++at_;
    return text;
  }

  double parseNumber() {
    const size_t start = at_;
    auto digits = [&] {
      const size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - first;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (digits() == 0) {
      fail("bad value");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) fail("digits expected after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) fail("digits expected in the exponent");
    }
    return std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

const tJson& tJson::operator[](const std::string& name) const {
  static const tJson kMissing;
  const auto found = members.find(name);
  return found == members.end() ? kMissing : found->second;
}

std::optional<tJson> parseJson(std::string_view text, std::string* error) {
  try {
    return tParser(text).document();
  } catch (const std::exception& failure) {
    if (error != nullptr) *error = failure.what();
    return std::nullopt;
  }
}

}  // namespace kqvexilbdu::tool::test
