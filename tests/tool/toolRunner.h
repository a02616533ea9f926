// Runs the built kqvyrbd as a user would: a separate process with its own arguments,
// environment, stdin and working directory, its stdout and stderr caught in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kqvexilbdu::tool::test {

struct tRun {
  int exitCode = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

class tToolRunner {
 public:
  // Every run works in `directory` with KQVYRBD_SIM_KEY set to `simulatedKey`, and without
  // KQVYRBD_SIMULATE and KQVYRBD_SIM_DIR.
  tToolRunner(std::filesystem::path directory, std::string simulatedKey);

  void setVariable(const std::string& name, const std::string& value) { variables_[name] = value; }

  // Runs kqvyrbd with `arguments` and waits for it; stdin is `stdinFile` (or /dev/null).
  tRun run(const std::vector<std::string>& arguments, const std::string& stdinFile = "") const;

  // Starts kqvyrbd without waiting; finish() waits for it (killing it after kRunLimit, a
  // failure of the test) and collects what it wrote.
  pid_t start(const std::vector<std::string>& arguments, const std::string& tag) const;
  // As start(), with stderr on `terminal` (a pseudo-terminal's path) instead of a file.
  pid_t startOnTerminal(const std::vector<std::string>& arguments, const std::string& tag,
                        const std::string& terminal) const;
  tRun finish(pid_t process, const std::string& tag) const;
  std::string outputSoFar(const std::string& tag) const;

  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  pid_t spawn(const std::vector<std::string>& arguments, const std::string& stdinFile,
              const std::string& tag, const std::string& terminal = "") const;

  std::filesystem::path directory_;
  std::map<std::string, std::string> variables_;
};

// The longest that one run of the tool may take, even on a loaded machine.
inline constexpr std::chrono::seconds kRunLimit{60};

// Waits at most `limit` for `process` to end, and kills (and reaps) it when it has not.
// Returns its wait status, or -1 when it had to be killed.
int waitOrKill(pid_t process, std::chrono::milliseconds limit);

// A pseudo-terminal for a run of the tool: the run gets path() as its terminal, the test
// reads what it shows and types into it. A terminal that cannot be had fails the test.
class tPseudoTerminal {
 public:
  tPseudoTerminal();
  ~tPseudoTerminal();
  tPseudoTerminal(const tPseudoTerminal&) = delete;
  tPseudoTerminal& operator=(const tPseudoTerminal&) = delete;

  const std::string& path() const noexcept { return path_; }
  // Waits at most `limit` for what the terminal shows and adds it to `shown`; false once
  // the program has closed the terminal.
  bool read(std::string& shown, std::chrono::milliseconds limit);
  void type(const std::string& text);

 private:
  int master_;
  std::string path_;
};

std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kqvexilbdu::tool::test
