#include "tests/tool/toolTest.h"

#include <cstdlib>
#include <random>

namespace kqvexilbdu::tool::test {

void ToolTest::SetUp() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/kqvyrbd-tool-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  runner_ = std::make_unique<tToolRunner>(directory_, kBoardKey);
  writeFile("board.key", std::string(kBoardKey) + "\n");
}

void ToolTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

tRun ToolTest::onBoards(std::vector<std::string> arguments, const std::string& stdinFile) {
  arguments.insert(arguments.begin(), {"--sim-dir", "boards"});
  return runner_->run(arguments, stdinFile);
}

tJson ToolTest::jsonOnBoards(std::vector<std::string> arguments, int expectedExit) {
  arguments.insert(arguments.begin(), "--json");
  const tRun run = onBoards(arguments);
  EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
  return parseObject(run.out);
}

std::string randomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

tJson parseObject(const std::string& text) {
  std::string error;
  const auto value = parseJson(text, &error);
  EXPECT_TRUE(value.has_value()) << error << "\n" << text;
  if (!value) return {};
  EXPECT_EQ(value->type, tJson::eType::kObject) << text;
  return *value;
}

std::vector<tJson> parseLines(const std::string& text) {
  std::vector<tJson> objects;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a line without its end: " << text.substr(at);
    if (end == std::string::npos) break;
    objects.push_back(parseObject(text.substr(at, end - at)));
    at = end + 1;
  }
  return objects;
}

}  // namespace kqvexilbdu::tool::test
