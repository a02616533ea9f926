#include "tests/tool/toolRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kqvexilbdu::tool::test {

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

tToolRunner::tToolRunner(std::filesystem::path directory, std::string simulatedKey)
    : directory_(std::move(directory)) {
  variables_["KQVYRBD_SIM_KEY"] = std::move(simulatedKey);
  // The boards come from the options unless a test sets these; empty counts as unset.
  variables_["KQVYRBD_SIMULATE"] = "";
  variables_["KQVYRBD_SIM_DIR"] = "";
  // A user's UTF-8 locale, whatever the test's own: the tool shows ASCII only outside one.
  variables_["LC_ALL"] = "C.UTF-8";
}

pid_t tToolRunner::spawn(const std::vector<std::string>& arguments, const std::string& stdinFile,
                         const std::string& tag, const std::string& terminal) const {
  std::vector<std::string> words = {KQVYRBD_TOOL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The test's own environment, with the runner's variables in place of any of the same name.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (variables_.count(text.substr(0, text.find('='))) == 0) variables.push_back(text);
  }
  for (const auto& [name, value] : variables_) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : variables) envp.push_back(text.data());
  envp.push_back(nullptr);

  const std::string in = stdinFile.empty() ? "/dev/null" : (directory_ / stdinFile).string();
  const std::string out = (directory_ / (tag + ".out")).string();
  const std::string err = (directory_ / (tag + ".err")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (terminal.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  }
  // The tool runs in the test's directory, so that relative file names land there.
  const std::string cwd = directory_.string();
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t process = 0;
  const int error = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(error));
  return process;
}

pid_t tToolRunner::start(const std::vector<std::string>& arguments, const std::string& tag) const {
  return spawn(arguments, "", tag);
}

pid_t tToolRunner::startOnTerminal(const std::vector<std::string>& arguments,
                                   const std::string& tag, const std::string& terminal) const {
  return spawn(arguments, "", tag, terminal);
}

int waitOrKill(pid_t process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(process, &status, WNOHANG);
    if (ended == process) return status;
    if (ended < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(process, SIGKILL);
  while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

tPseudoTerminal::tPseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
  EXPECT_GE(master_, 0);
  EXPECT_EQ(::grantpt(master_), 0);
  EXPECT_EQ(::unlockpt(master_), 0);
  const char* name = master_ >= 0 ? ::ptsname(master_) : nullptr;
  EXPECT_NE(name, nullptr);
  if (name != nullptr) path_ = name;
}

tPseudoTerminal::~tPseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

bool tPseudoTerminal::read(std::string& shown, std::chrono::milliseconds limit) {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;  // EIO once the program has closed the terminal
  shown.append(buffer, static_cast<size_t>(got));
  return true;
}

void tPseudoTerminal::type(const std::string& text) {
  EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

tRun tToolRunner::finish(pid_t process, const std::string& tag) const {
  const int status = waitOrKill(process, kRunLimit);
  tRun run;
  run.out = readWholeFile(directory_ / (tag + ".out"));
  run.err = readWholeFile(directory_ / (tag + ".err"));
  if (status < 0) {
    run.exitCode = 128 + SIGKILL;
    ADD_FAILURE() << "kqvyrbd (" << tag << ") did not end within " << kRunLimit.count()
                  << " s and was killed; it wrote:\n"
                  << run.out << run.err;
  } else {
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return run;
}

std::string tToolRunner::outputSoFar(const std::string& tag) const {
  return readWholeFile(directory_ / (tag + ".out"));
}

tRun tToolRunner::run(const std::vector<std::string>& arguments,
                      const std::string& stdinFile) const {
  return finish(spawn(arguments, stdinFile, "run"), "run");
}

}  // namespace kqvexilbdu::tool::test
