#include "tools/kqvyrbd/cli/optionValues.h"

#include <map>

#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"

namespace kqvexilbdu::tool {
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
  std::map<std::string_view, const tOption*> valued;
  for (const auto* command : allCommands()) {
    for (const auto* option : everyOptionOf(command)) {
      if (!option->isSwitch()) valued.emplace(option->name(), option->option);
    }
  }
  std::vector<tValuedOption> options;
  for (const auto& [name, option] : valued) options.push_back({name, option});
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
