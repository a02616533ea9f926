#include <cinttypes>
#include <cstdio>

#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {

tValue tValue::none() {
  tValue value(eKind::kNone);
  value.text_ = "\u2014";  // an em dash
  return value;
}

tValue tValue::text(std::string text) {
  tValue value(eKind::kText);
  value.text_ = std::move(text);
  return value;
}

tValue tValue::integer(int64_t number, const char* unit) {
  tValue value(eKind::kSigned);
  value.signed_ = number;
  value.unit_ = unit;
  return value;
}

tValue tValue::count(uint64_t number, const char* unit) {
  tValue value(eKind::kUnsigned);
  value.unsigned_ = number;
  value.unit_ = unit;
  return value;
}

tValue tValue::hex(uint64_t number, int digits) {
  tValue value(eKind::kHex);
  value.unsigned_ = number;
  value.digits_ = digits;
  return value;
}

tValue tValue::identifier(uint64_t number) {
  tValue value(eKind::kIdentifier);
  value.unsigned_ = number;
  value.digits_ = 16;
  return value;
}

tValue tValue::real(double number, int decimals, const char* unit) {
  tValue value(eKind::kReal);
  value.real_ = number;
  value.digits_ = decimals;
  value.unit_ = unit;
  return value;
}

tValue tValue::flag(bool on) {
  tValue value(eKind::kFlag);
  value.unsigned_ = on ? 1 : 0;
  return value;
}

tValue tValue::status(int32_t code) {
  tValue value(eKind::kStatus);
  value.signed_ = code;
  return value;
}

std::string tValue::toText(bool withMeaning) const {
  char buffer[64];
  std::string text;
  switch (kind_) {
    case eKind::kNone:
      return text_;
    case eKind::kText:
      return text_;
    case eKind::kSigned:
      std::snprintf(buffer, sizeof buffer, "%" PRId64, signed_);
      text = buffer;
      break;
    case eKind::kUnsigned:
      std::snprintf(buffer, sizeof buffer, "%" PRIu64, unsigned_);
      text = buffer;
      break;
    case eKind::kHex:
    case eKind::kIdentifier:
      std::snprintf(buffer, sizeof buffer, "0x%0*" PRIX64, digits_, unsigned_);
      text = buffer;
      break;
    case eKind::kReal:
      std::snprintf(buffer, sizeof buffer, "%.*f", digits_, real_);
      text = buffer;
      break;
    case eKind::kFlag:
      return unsigned_ != 0 ? "yes" : "no";
    case eKind::kStatus: {
      const tStatusText status = describeStatus(static_cast<int32_t>(signed_));
      text = statusCodeText(status.code) + " ";
      text += status.name;
      if (withMeaning && status.code != 0) text += std::string(" (") + status.meaning + ")";
      return text;
    }
  }
  if (unit_ != nullptr) text += std::string(" ") + unit_;
  return text;
}

std::string labelOf(std::string_view name) {
  // A JSON name carries its unit; the text shows the unit beside the value ("5.2 GiB/s").
  constexpr std::string_view kRate = "GiBPerSecond";
  if (name.size() > kRate.size() && name.ends_with(kRate)) name.remove_suffix(kRate.size());
  std::string label;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      label += ' ';
      label += static_cast<char>(c - 'A' + 'a');
    } else {
      label += c;
    }
  }
  return label;
}

}  // namespace kqvexilbdu::tool
