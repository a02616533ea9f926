// The two ways a command can end without an operation's status: the command line asked for
// something the tool cannot do (usage), or the tool could not do its own part of the work
// (a file could not be written, the simulated boards could not be loaded).
#pragma once

#include <stdexcept>
#include <string>

namespace kqvexilbdu::tool {

class tUsageError : public std::runtime_error {
 public:
  // `helpTopic` names the help that explains the mistake ("sdram read"); empty for the
  // tool's own help or when the command that failed knows it better.
  // `typedCommand` is the command as typed when it is not one the tool knows ("tmep",
  // "sdram reed"), so that the JSON error names what was typed.
  explicit tUsageError(const std::string& message, std::string helpTopic = {},
                       std::string typedCommand = {})
      : std::runtime_error(message),
        helpTopic_(std::move(helpTopic)),
        typedCommand_(std::move(typedCommand)) {}
  const std::string& helpTopic() const noexcept { return helpTopic_; }
  const std::string& typedCommand() const noexcept { return typedCommand_; }

 private:
  std::string helpTopic_;
  std::string typedCommand_;
};

// A command line refused by the parser, with whether the line asked for JSON: --json among
// the options read, so that the refusal reaches a script in the form it reads.
class tCommandLineError : public tUsageError {
 public:
  tCommandLineError(const tUsageError& error, bool json) : tUsageError(error), json_(json) {}
  bool json() const noexcept { return json_; }

 private:
  bool json_;
};

class tToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kqvexilbdu::tool
