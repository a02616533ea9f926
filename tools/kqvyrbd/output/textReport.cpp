// Text output: "label  value" lines, tables with a heading row, titled sections indented
// below their title, and notes wrapped at 96 columns.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/kqvyrbd/output/displayText.h"
#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/output/textWidth.h"

namespace kqvexilbdu::tool {
namespace {

constexpr int kLabelWidth = 16;
constexpr int kWrapColumn = 96;

int widthOf(std::string_view text) { return static_cast<int>(displayWidth(text)); }

class tTextReport final : public iReport {
 public:
  explicit tTextReport(std::FILE* out) : out_(out) {}

  // Fields are held until something else is shown or the report ends, so that a command
  // line refused part way (a usage error) leaves nothing on stdout.
  void field(std::string_view name, const tValue& value) override {
    if (value.isJsonOnly()) return;
    held_.push_back(padded(labelOf(name), kLabelWidth) + " " + shownText(value.toText()));
    heldStatus_ = heldStatus_ || value.kind() == tValue::eKind::kStatus;
  }

  void bytes(std::string_view name, std::span<const uint8_t> data, uint64_t address) override {
    line(padded(labelOf(name), kLabelWidth) + " " + std::to_string(data.size()) + " bytes");
    for (size_t at = 0; at < data.size(); at += 16) line("  " + dumpLine(data, at, address));
  }

  // The heading comes with the first row: a table without rows shows nothing.
  // A column without a header is a figure for scripts, which the text shows in words.
  void beginTable(std::string_view, std::span<const tColumn> columns) override {
    columns_.clear();
    shown_.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].header == nullptr) continue;
      columns_.push_back(columns[i]);
      shown_.push_back(i);
    }
    headingDue_ = true;
  }

  void row(std::span<const tValue> cells) override {
    if (headingDue_) {
      separate();
      std::vector<std::string> headers;
      for (const auto& column : columns_) headers.emplace_back(column.header);
      line(tableLine(headers));
      headingDue_ = false;
    }
    std::vector<std::string> texts;
    for (const size_t i : shown_) {
      if (i < cells.size()) texts.push_back(shownText(cells[i].toText(false)));
    }
    line(tableLine(texts));
    std::fflush(out_);
  }

  void endTable() override {
    columns_.clear();
    if (!headingDue_) blankBeforeNext_ = true;
    headingDue_ = false;
  }

  void beginList(std::string_view) override {}
  void beginSection(std::string_view title) override {
    separate();
    line(shownText(title));
    indent_ += 2;
  }
  void endSection() override {
    showHeld();  // at the section's indent
    indent_ -= 2;
    blankBeforeNext_ = true;
  }
  void endList() override {}

  void note(std::string_view note) override {
    const std::string shown = shownText(note);
    const std::string_view text = shown;
    const int room = kWrapColumn - indent_;
    std::string current;
    size_t at = 0;
    while (at < text.size()) {
      const size_t space = text.find(' ', at);
      const std::string_view word =
          text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
      if (!current.empty() && widthOf(current) + 1 + widthOf(word) > room) {
        line(current);
        current.clear();
      }
      if (!current.empty()) current += ' ';
      current += word;
      at = space == std::string_view::npos ? text.size() : space + 1;
    }
    if (!current.empty()) line(current);
  }

  // The tool's own failures go to stderr from the caller, in either form of output. A
  // refused command line shows nothing of its report; a failure of the tool's own part
  // keeps what the calls before it answered, and drops fields that no status follows (the
  // board chosen before an output could not be written), which would be a fragment.
  void error(std::string_view kind, std::string_view) override {
    if (kind == "usage" || !heldStatus_) held_.clear();
  }

  void finish(int) override {
    showHeld();
    std::fflush(out_);
  }
  bool healthy() const override { return std::ferror(out_) == 0; }

 private:
  static std::string padded(std::string text, int width) {
    const int have = widthOf(text);
    if (have < width) text.append(static_cast<size_t>(width - have), ' ');
    return text;
  }

  // One row: each cell padded to its column; a cell wider than its column ends the line,
  // and the next cell starts on a new line at its own column.
  std::string tableLine(const std::vector<std::string>& cells) const {
    std::string text;
    int column = 0;  // where the current cell starts
    int used = 0;    // columns taken on the current line
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0 && used + 2 > column) {
        text += '\n';
        text.append(static_cast<size_t>(indent_ + column), ' ');
        used = column;
      } else {
        text.append(static_cast<size_t>(column - used), ' ');
        used = column;
      }
      text += cells[i];
      used += widthOf(cells[i]);
      column += (i < columns_.size() ? columns_[i].width : 0) + 2;
    }
    return text;
  }

  static std::string dumpLine(std::span<const uint8_t> data, size_t at, uint64_t address) {
    char text[128];
    int used =
        std::snprintf(text, sizeof text, "%08llx ", static_cast<unsigned long long>(address + at));
    std::string ascii;
    for (size_t i = at; i < at + 16; ++i) {
      if (i < data.size()) {
        used +=
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), " %02x", data[i]);
        ascii += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
      } else {
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "   ");
      }
    }
    return std::string(text) + "  |" + ascii + "|";
  }

  // A blank line before a table or a section, and after one ends.
  void separate() {
    showHeld();
    if (wroteSomething_) blankBeforeNext_ = true;
  }

  void showHeld() {
    std::vector<std::string> held;
    held.swap(held_);
    heldStatus_ = false;
    for (const auto& text : held) line(text);
  }

  void line(const std::string& text) {
    if (!held_.empty()) showHeld();
    if (blankBeforeNext_ && wroteSomething_) std::fputc('\n', out_);
    blankBeforeNext_ = false;
    std::fprintf(out_, "%*s%s\n", indent_, "", text.c_str());
    wroteSomething_ = true;
  }

  std::FILE* out_;
  int indent_ = 0;
  bool wroteSomething_ = false;
  bool blankBeforeNext_ = false;
  bool headingDue_ = false;        // a table has begun and has no row yet
  std::vector<tColumn> columns_;   // the columns the text shows
  std::vector<size_t> shown_;      // their places in a row's cells
  std::vector<std::string> held_;  // field lines not shown yet
  bool heldStatus_ = false;        // one of them is a call's status
};

}  // namespace

std::unique_ptr<iReport> makeTextReport(std::FILE* out) {
  return std::make_unique<tTextReport>(out);
}

}  // namespace kqvexilbdu::tool
