#include "tools/kqvyrbd/cli/optionValues.h"

#include <map>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"

namespace kqvexilbdu::tool {
namespace {

struct tOptionChoices {
  std::string_view option;
  std::span<const std::string_view> words;
};

constexpr tOptionChoices kOptionChoices[] = {
    {"--sensor", kSensorChoices},
    {"--kind", kImageKindChoices},
};

}  // namespace

std::span<const std::string_view> choicesOf(std::string_view option) {
  for (const auto& entry : kOptionChoices) {
    if (entry.option == option) return entry.words;
  }
  return {};
}

eValueKind valueKindOf(const tOptionDescription& option) {
  if (option.kind == eOptionKind::kSwitch) return eValueKind::kNone;
  const std::string_view name = option.name, value = option.value;
  if (!choicesOf(name).empty()) return eValueKind::kChoice;
  if (value == "FILE") return eValueKind::kFile;
  if (value == "DIR") return eValueKind::kDirectory;
  if (name == "--rin") return eValueKind::kRin;
  if (name == "--serial") return eValueKind::kSerial;
  if (name == "--key-env") return eValueKind::kVariable;
  return eValueKind::kFree;
}

std::string choiceText(std::span<const std::string_view> choices) {
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i != 0) text += i + 1 == choices.size() ? " or " : ", ";
    text += choices[i];
  }
  return text;
}

std::vector<const tOptionDescription*> everyOptionOf(const tCommandDescription* command) {
  std::vector<const tOptionDescription*> all;
  if (command != nullptr) all = commandOptionsOf(*command);
  for (const auto& option : kGlobalOptions) all.push_back(&option);
  return all;
}

std::vector<tValuedOption> valuedOptions() {
  std::map<std::string_view, eValueKind> kinds;
  for (const auto* command : allCommands()) {
    for (const auto* option : everyOptionOf(command)) {
      if (option->kind != eOptionKind::kSwitch) kinds.emplace(option->name, valueKindOf(*option));
    }
  }
  std::vector<tValuedOption> options;
  for (const auto& [name, kind] : kinds) options.push_back({name, kind});
  return options;
}

std::string spaced(std::span<const std::string_view> words) {
  std::string text;
  for (const auto word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace kqvexilbdu::tool
