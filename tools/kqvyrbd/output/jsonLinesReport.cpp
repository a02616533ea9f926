// JSON Lines output for commands that run on (monitor): every table row is one JSON object
// on a line of its own, flushed at once, so that a reader sees each sample as it is taken;
// the command's fields follow in one summary line that ends the output.
#include <string>
#include <utility>
#include <vector>

#include "tools/kqvyrbd/output/jsonValue.h"
#include "tools/kqvyrbd/output/report.h"

namespace kqvexilbdu::tool {
namespace {

class tJsonLinesReport final : public iReport {
 public:
  tJsonLinesReport(std::FILE* out, std::string_view command) : out_(out), command_(command) {}

  void field(std::string_view name, const tValue& value) override {
    fields_.emplace_back(std::string(name), value);
  }
  // No command of this form reads bulk data; a block would only be summarised.
  void bytes(std::string_view name, std::span<const uint8_t> data, uint64_t) override {
    fields_.emplace_back(std::string(name) + "Length", tValue::count(data.size()));
  }

  void beginTable(std::string_view name, std::span<const tColumn> columns) override {
    table_ = name;
    columns_.assign(columns.begin(), columns.end());
  }
  void row(std::span<const tValue> cells) override {
    tJsonWriter json(out_);
    json.beginObject();
    json.key("schemaVersion");
    json.number(kJsonSchemaVersion);
    json.key("type");
    json.string(table_);
    for (size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      if (cells[i].isAbsent()) continue;
      json.key(columns_[i].key);
      writeJsonValue(json, cells[i]);
    }
    json.endObject();
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  void endTable() override { columns_.clear(); }

  void beginList(std::string_view) override {}
  void beginSection(std::string_view) override {}
  void endSection() override {}
  void endList() override {}
  void note(std::string_view text) override { notes_.emplace_back(text); }

  void error(std::string_view kind, std::string_view message) override {
    errorKind_ = kind;
    errorMessage_ = message;
  }

  void finish(int exitCode) override {
    tJsonWriter json(out_);
    json.beginObject();
    json.key("schemaVersion");
    json.number(kJsonSchemaVersion);
    json.key("type");
    json.string("summary");
    json.key("command");
    json.string(command_);
    for (const auto& [name, value] : fields_) {
      json.key(name);
      writeJsonValue(json, value);
    }
    if (!notes_.empty()) {
      json.key("notes");
      json.beginArray();
      for (const auto& text : notes_) json.string(text);
      json.endArray();
    }
    if (!errorKind_.empty()) {
      json.key("error");
      json.beginObject();
      json.key("kind");
      json.string(errorKind_);
      json.key("message");
      json.string(errorMessage_);
      json.endObject();
    }
    json.key("exitCode");
    json.number(int64_t{exitCode});
    json.endObject();
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  bool healthy() const override { return std::ferror(out_) == 0; }

 private:
  std::FILE* out_;
  std::string command_;
  std::string table_;
  std::vector<tColumn> columns_;
  std::vector<std::pair<std::string, tValue>> fields_;
  std::vector<std::string> notes_;
  std::string errorKind_, errorMessage_;
};

}  // namespace

std::unique_ptr<iReport> makeJsonLinesReport(std::FILE* out, std::string_view command) {
  return std::make_unique<tJsonLinesReport>(out, command);
}

}  // namespace kqvexilbdu::tool
