// The fixture of the tool's end-to-end tests: a fresh directory for each test, a key file for
// the simulated boards' key, and runs of kqvyrbd on boards kept in that directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/tool/miniJson.h"
#include "tests/tool/toolRunner.h"

namespace kqvexilbdu::tool::test {

// The key of the boards that the tests make; distinctive, so that any output can be searched
// for it.
inline constexpr const char* kBoardKey = "tool-test-key-5b1f7e0c";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWarning = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitUsage = 3;

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // kqvyrbd with the boards in <directory>/boards.
  tRun onBoards(std::vector<std::string> arguments, const std::string& stdinFile = "");
  // As onBoards with --json; the output must be one JSON object.
  tJson jsonOnBoards(std::vector<std::string> arguments, int expectedExit = kExitSuccess);
  // Writes the file `name` into board 1's SDRAM at `address`; a failure of the test else.
  void writeSdram(const std::string& address, const std::string& name);

  std::filesystem::path file(const std::string& name) const { return directory_ / name; }
  void writeFile(const std::string& name, const std::string& bytes) const {
    writeWholeFile(file(name), bytes);
  }
  std::string readFile(const std::string& name) const { return readWholeFile(file(name)); }
  // `script` run by `shell` (/bin/bash, /usr/bin/zsh or /usr/bin/fish) in the test's directory,
  // stdin /dev/null, ended after kRunLimit; its stdout. A shell that fails fails the test.
  std::string runShell(const std::string& shell, const std::string& script);

  std::filesystem::path directory_;
  std::unique_ptr<tToolRunner> runner_;
};

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `length` bytes that differ from run to run of a different seed.
std::string randomBytes(size_t length, uint32_t seed);

// kqvyrbd with a terminal as stdin, stdout and stderr; `typed` is what the user types once
// `prompt` has appeared. Returns everything the terminal showed and the exit code. A run
// that has not ended after 20 s is killed, a failure of the test.
std::pair<std::string, int> runOnTerminal(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& directory,
                                          const std::string& typed,
                                          const std::string& prompt = "key: ");

// Exactly one JSON object in `text`; a failure of the test otherwise.
tJson parseObject(const std::string& text);
// One JSON object on each line of `text` (JSON Lines).
std::vector<tJson> parseLines(const std::string& text);

}  // namespace kqvexilbdu::tool::test
