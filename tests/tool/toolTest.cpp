#include "tests/tool/toolTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

extern char** environ;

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

void ToolTest::writeSdram(const std::string& address, const std::string& name) {
  const tRun run = onBoards({"sdram", "write", "--rin", "1", "--address", address, "--in", name,
                             "--key-file", "board.key"});
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.out << run.err;
}

tJson ToolTest::jsonOnBoards(std::vector<std::string> arguments, int expectedExit) {
  arguments.insert(arguments.begin(), "--json");
  const tRun run = onBoards(arguments);
  EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
  return parseObject(run.out);
}

std::string ToolTest::runShell(const std::string& shell, const std::string& script) {
  writeFile("script", script);
  const std::string out = file("script.out").string();
  const std::string cwd = directory_.string();
  std::vector<std::string> words = {shell, "-f", file("script").string()};
  if (shell == "/bin/bash") words[1] = "--norc";
  if (shell == "/usr/bin/fish") words[1] = "--no-config";
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The shell leads a process group of its own, so that a shell that has to be killed
  // takes what it started (a tool in a pipeline) with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t process = 0;
  const int error = posix_spawn(&process, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << shell;
  if (error != 0) return {};
  const int status = waitOrKill(process, kRunLimit);
  if (status < 0) ::kill(-process, SIGKILL);
  EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << shell << " failed on:\n"
      << script;
  return readFile("script.out");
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

std::pair<std::string, int> runOnTerminal(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& directory,
                                          const std::string& typed, const std::string& prompt) {
  tPseudoTerminal terminal;
  std::vector<std::string> words = {KQVYRBD_TOOL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string variable = std::string("KQVYRBD_SIM_KEY=") + kBoardKey;
  std::vector<char*> envp = {variable.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    posix_spawn_file_actions_addopen(&actions, descriptor, terminal.path().c_str(), O_RDWR, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t process = 0;
  EXPECT_EQ(posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  constexpr std::chrono::seconds kPromptLimit{20};
  const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
  std::string shown;
  bool typedYet = false;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (!terminal.read(shown, left + std::chrono::milliseconds(1))) break;
    if (!typedYet && contains(shown, prompt)) {
      terminal.type(typed);
      typedYet = true;
    }
  }
  const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  const int status =
      waitOrKill(process, std::chrono::duration_cast<std::chrono::milliseconds>(left));
  if (status < 0) {
    ADD_FAILURE() << "kqvyrbd on a terminal did not end within " << kPromptLimit.count()
                  << " s and was killed; the terminal showed:\n"
                  << shown;
    return {shown, -1};
  }
  return {shown, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace kqvexilbdu::tool::test
