// JSON output: one object per invocation, written as the command goes, so that it is still
// whole when the command is interrupted.
#include <string>
#include <vector>

#include "tools/kqvyrbd/output/jsonValue.h"
#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/output/statusText.h"

namespace kqvexilbdu::tool {
namespace {

void writeStatus(tJsonWriter& json, int32_t code) {
  const tStatusText status = describeStatus(code);
  json.beginObject();
  json.key("code");
  json.number(int64_t{code});
  json.key("name");
  json.string(status.name);
  json.key("meaning");
  json.string(status.meaning);
  json.key("severity");
  json.string(severityOf(code));
  json.key("source");
  json.string(sourceName(status.source));
  json.endObject();
}

}  // namespace

void writeJsonValue(tJsonWriter& json, const tValue& value) {
  using eKind = tValue::eKind;
  switch (value.kind()) {
    case eKind::kNone:
      json.null();
      return;
    case eKind::kText:
      json.string(value.textValue());
      return;
    case eKind::kSigned:
      json.number(value.signedValue());
      return;
    case eKind::kUnsigned:
    case eKind::kHex:
      json.number(value.unsignedValue());
      return;
    case eKind::kIdentifier:
      json.string(value.toText());
      return;
    case eKind::kReal:
      json.number(value.realValue(), value.digits());
      return;
    case eKind::kFlag:
      json.boolean(value.unsignedValue() != 0);
      return;
    case eKind::kStatus:
      writeStatus(json, static_cast<int32_t>(value.signedValue()));
      return;
  }
}

namespace {

class tJsonReport final : public iReport {
 public:
  tJsonReport(std::FILE* out, std::string_view command) : out_(out), json_(out) {
    open(eOpen::kObject);
    json_.key("schemaVersion");
    json_.number(kJsonSchemaVersion);
    json_.key("command");
    json_.string(command);
  }

  void field(std::string_view name, const tValue& value) override {
    json_.key(name);
    write(value);
  }

  void bytes(std::string_view name, std::span<const uint8_t> data, uint64_t address) override {
    json_.key(std::string(name) + "Address");
    json_.number(address);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (uint8_t byte : data) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0xF];
    }
    json_.key(name);
    json_.string(hex);
  }

  void beginTable(std::string_view name, std::span<const tColumn> columns) override {
    columns_.assign(columns.begin(), columns.end());
    json_.key(name);
    open(eOpen::kArray);
  }

  void row(std::span<const tValue> cells) override {
    json_.beginObject();
    for (size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      if (cells[i].isAbsent()) continue;
      json_.key(columns_[i].key);
      write(cells[i]);
    }
    json_.endObject();
    std::fflush(out_);
  }

  void endTable() override { close(); }

  void beginList(std::string_view name) override {
    json_.key(name);
    open(eOpen::kArray);
  }
  void beginSection(std::string_view title) override {
    open(eOpen::kObject);
    json_.key("title");
    json_.string(title);
  }
  void endSection() override { close(); }
  void endList() override { close(); }

  void note(std::string_view text) override {
    if (!open_.empty() && open_.back().kind == eOpen::kObject) {
      open_.back().notes.emplace_back(text);
    }
  }

  void error(std::string_view kind, std::string_view message) override {
    while (open_.size() > 1) close();
    json_.key("error");
    json_.beginObject();
    json_.key("kind");
    json_.string(kind);
    json_.key("message");
    json_.string(message);
    json_.endObject();
  }

  void finish(int exitCode) override {
    while (open_.size() > 1) close();
    json_.key("exitCode");
    json_.number(int64_t{exitCode});
    close();
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  bool healthy() const override { return std::ferror(out_) == 0; }

 private:
  enum class eOpen { kObject, kArray };
  struct tOpen {
    eOpen kind;
    std::vector<std::string> notes;
  };

  void open(eOpen kind) {
    if (kind == eOpen::kObject) {
      json_.beginObject();
    } else {
      json_.beginArray();
    }
    open_.push_back({kind, {}});
  }

  void close() {
    tOpen closing = std::move(open_.back());
    open_.pop_back();
    if (closing.kind == eOpen::kArray) {
      json_.endArray();
      return;
    }
    if (!closing.notes.empty()) {
      json_.key("notes");
      json_.beginArray();
      for (const auto& text : closing.notes) json_.string(text);
      json_.endArray();
    }
    json_.endObject();
  }

  void write(const tValue& value) { writeJsonValue(json_, value); }

  std::FILE* out_;
  tJsonWriter json_;
  std::vector<tOpen> open_;
  std::vector<tColumn> columns_;
};

}  // namespace

std::unique_ptr<iReport> makeJsonReport(std::FILE* out, std::string_view command) {
  return std::make_unique<tJsonReport>(out, command);
}

}  // namespace kqvexilbdu::tool
