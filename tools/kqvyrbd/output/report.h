// What a command prints, written once for both forms of output: readable text (fields,
// tables, titled sections, notes) or one JSON object per invocation.
//
// The JSON form: the object starts with "schemaVersion" and "command"; field(name) is a member
// `name`; a table is an array of row objects keyed by the column keys; a list is an array of
// section objects, each with its "title"; the notes of an object become its "notes" array; finish()
// adds "exitCode" and closes the object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kqvexilbdu::tool {

// The version of the JSON that every object and JSON Lines record carries as
// "schemaVersion"; it goes up when a field is renamed or removed or changes its meaning, so
// that a script can refuse output it was not written for. The schemas of the commands
// (tools/kqvyrbd/schema/) pin it.
inline constexpr int64_t kJsonSchemaVersion = 2;

class tValue {
 public:
  enum class eKind { kNone, kText, kSigned, kUnsigned, kHex, kIdentifier, kReal, kFlag, kStatus };

  // No value: a reading that failed ("—" in text, null in JSON).
  static tValue none();
  // Nothing to show: a cell that does not apply to its row (blank in text, null in JSON).
  static tValue blank() { return tValue(eKind::kNone); }
  // A field that does not apply to its row at all: blank in text, left out of the JSON
  // object (a temperature has no `detected`).
  static tValue absent() {
    tValue value(eKind::kNone);
    value.absent_ = true;
    return value;
  }
  static tValue text(std::string text);
  static tValue integer(int64_t value, const char* unit = nullptr);
  static tValue count(uint64_t value, const char* unit = nullptr);
  // A hexadecimal number with at least `digits` digits; a number in JSON.
  static tValue hex(uint64_t value, int digits = 8);
  // A 64-bit identifier shown in hex; a string in JSON, where numbers lose 64-bit precision.
  static tValue identifier(uint64_t value);
  static tValue real(double value, int decimals, const char* unit = nullptr);
  static tValue flag(bool value);
  static tValue status(int32_t code);

  eKind kind() const noexcept { return kind_; }
  const std::string& textValue() const noexcept { return text_; }
  int64_t signedValue() const noexcept { return signed_; }
  uint64_t unsignedValue() const noexcept { return unsigned_; }
  double realValue() const noexcept { return real_; }
  int digits() const noexcept { return digits_; }
  const char* unit() const noexcept { return unit_; }
  bool isAbsent() const noexcept { return absent_; }
  // A figure for scripts that the text already gives in words: a JSON field only.
  tValue inJsonOnly() && {
    jsonOnly_ = true;
    return std::move(*this);
  }
  bool isJsonOnly() const noexcept { return jsonOnly_; }

  // The text form; a status with its meaning when `withMeaning`.
  std::string toText(bool withMeaning = true) const;

 private:
  explicit tValue(eKind kind) : kind_(kind) {}

  eKind kind_;
  std::string text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double real_ = 0.0;
  int digits_ = 0;
  const char* unit_ = nullptr;
  bool absent_ = false;
  bool jsonOnly_ = false;
};

struct tColumn {
  const char* key;     // the JSON member name
  const char* header;  // the text heading, units included; null: in JSON only
  int width;           // text width; the last column is not padded
};

class iReport {
 public:
  virtual ~iReport() = default;

  virtual void field(std::string_view name, const tValue& value) = 0;
  // A block of bytes read from the board: a hex dump, or a hex string in JSON.
  virtual void bytes(std::string_view name, std::span<const uint8_t> data, uint64_t address) = 0;

  virtual void beginTable(std::string_view name, std::span<const tColumn> columns) = 0;
  virtual void row(std::span<const tValue> cells) = 0;
  virtual void endTable() = 0;

  virtual void beginList(std::string_view name) = 0;
  virtual void beginSection(std::string_view title) = 0;
  virtual void endSection() = 0;
  virtual void endList() = 0;

  // A sentence for the reader; text output wraps it to the terminal's usual width.
  virtual void note(std::string_view text) = 0;
  // A failure of the tool itself (usage or tool error); `kind` is "usage" or "tool".
  virtual void error(std::string_view kind, std::string_view message) = 0;
  virtual void finish(int exitCode) = 0;

  // False once writing the output failed (a closed pipe, a full disk).
  virtual bool healthy() const = 0;
};

std::unique_ptr<iReport> makeTextReport(std::FILE* out);
std::unique_ptr<iReport> makeJsonReport(std::FILE* out, std::string_view command);
// JSON Lines: one object per table row, then one summary object with the fields.
std::unique_ptr<iReport> makeJsonLinesReport(std::FILE* out, std::string_view command);

// "serialNumber" -> "serial number": a field name as text output shows it.
std::string labelOf(std::string_view name);

}  // namespace kqvexilbdu::tool
