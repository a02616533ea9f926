// The tool's command line: the input is split at its NUL bytes into the words after the
// program name, and read as kqvyrbd reads them, without running the command. Any line
// must end in a parsed command or in a usage error with a message; every option value of
// a parsed line is then read as a number of its type, and the line's help is written.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzzInput.h"
#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/help.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::fuzz {
namespace {

constexpr size_t kMaxWords = 64;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size() && words.size() < kMaxWords) {
    const size_t end = text.find('\0', start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

// Each option the command takes, read as a number where it was given.
void readNumbers(const tool::tCommandLine& line) {
  for (const auto& option : line.command->options) {
    if (!line.arguments.has(*option.option)) continue;
    try {
      (void)line.arguments.number(*option.option, UINT64_MAX);
    } catch (const tool::tUsageError& error) {
      if (std::string(error.what()).empty()) fail("a number was refused without a message");
    }
  }
}

std::FILE* nowhere() {
  static std::FILE* const file = std::fopen("/dev/null", "w");
  return file;
}

}  // namespace

void fuzzOne(tFuzzInput& input) {
  std::vector<std::string> words = wordsOf(input.rest());
  words.insert(words.begin(), "kqvyrbd");
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  tool::tCommandLine line;
  try {
    line = tool::parseCommandLine(static_cast<int>(words.size()), argv.data());
  } catch (const tool::tUsageError& error) {
    if (std::string(error.what()).empty()) fail("a command line was refused without a message");
    return;
  }
  if (line.help || line.command == nullptr) {
    if (line.help || line.group != nullptr) tool::printHelp(nowhere(), line);
    return;
  }
  readNumbers(line);
  (void)tool::commandName(*line.command);
}

}  // namespace kqvexilbdu::fuzz
