// kqvyrbd: a command for every operation of the library, on real or simulated boards.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/cli/commandTable.h"
#include "tools/kqvyrbd/cli/help.h"
#include "tools/kqvyrbd/cli/shellDocuments.h"
#include "tools/kqvyrbd/exitCodes.h"
#include "tools/kqvyrbd/library/libraryBinding.h"
#include "tools/kqvyrbd/library/libraryVersion.h"
#include "tools/kqvyrbd/library/simulationOptions.h"
#include "tools/kqvyrbd/output/displayText.h"
#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"

#ifndef KQVYRBD_TOOL_VERSION
#define KQVYRBD_TOOL_VERSION "unknown"
#endif

namespace kqvexilbdu::tool {
namespace {

// Why the last flush of `out` failed (what is still buffered); empty when it did not.
std::string writeFailure(std::FILE* out) {
  errno = 0;
  if (std::fflush(out) == 0) return {};
  return errno != 0 ? std::strerror(errno) : "a write failed";
}

// A message of the tool on stderr: what it quotes of the command line, a file name or a
// driver is shown escaped.
void printMessage(const std::string& message) {
  std::fprintf(stderr, "kqvyrbd: %s\n", shownText(message).c_str());
}

void printUsageError(const std::string& message, const std::string& topic) {
  printMessage(message);
  if (topic.empty()) {
    std::fputs("Run 'kqvyrbd --help' for usage.\n", stderr);
  } else {
    std::fprintf(stderr, "Run 'kqvyrbd %s --help' for usage.\n", topic.c_str());
  }
}

// The JSON report of a command line refused for `command` (its words): JSON Lines for a
// command that writes them, so that every record its reader gets has its "type".
std::unique_ptr<iReport> makeRefusalReport(const std::string& command) {
  const size_t space = command.find(' ');
  const tCommandDescription* known = space == std::string::npos
                                         ? findCommand(command, {})
                                         : findCommand(std::string_view(command).substr(0, space),
                                                       std::string_view(command).substr(space + 1));
  if (known != nullptr && (known->traits & kJsonLines) != 0) {
    return makeJsonLinesReport(stdout, command);
  }
  return makeJsonReport(stdout, command);
}

// The end of what the tool itself wrote on stdout (help, versions, a document, a report):
// `exitCode` when all of it was written; else exit 2, with the reason unless the reader
// has gone (`kqvyrbd --help | head -1`), which ends the tool quietly as other Unix tools.
// `lastError` is errno after the output's last write, where the caller has it.
int finishStandardOutput(int exitCode, int lastError = 0) {
  std::string failure = writeFailure(stdout);
  if (failure.empty() && std::ferror(stdout) == 0) return exitCode;
  if (standardOutputClosed()) return kExitError;
  if (failure.empty()) failure = lastError != 0 ? std::strerror(lastError) : "a write failed";
  printMessage("cannot write the output: " + failure);
  return kExitError;
}

// A command line that could not be read: the message on stderr, and with --json one
// object on stdout as well, so that a script reading stdout always gets one.
int refuseCommandLine(const tUsageError& error, bool json) {
  printUsageError(error.what(), error.helpTopic());
  if (json) {
    // The command as typed when the tool does not know it, else the help's command.
    const std::string& typed = error.typedCommand();
    auto report = makeRefusalReport(typed.empty() ? error.helpTopic() : typed);
    report->error("usage", error.what());
    errno = 0;
    report->finish(kExitUsage);
    return finishStandardOutput(kExitUsage, errno);
  }
  return kExitUsage;
}

// The boards of a command: simulated ones when the command line or the environment asks
// for them, or on a host that has no board driver; else the machine's, through the
// shipped library (null).
std::unique_ptr<tSimulatedBoards> chooseBoards(const tArguments& arguments) {
  if (kReachesMachineBoards && !simulationRequested(arguments)) {
    bindLibrary(eLibraryBuild::kShipped);
    setBoardsInUse(eBoards::kReal);
    return nullptr;
  }
  return std::make_unique<tSimulatedBoards>(arguments);
}

// Runs the command; returns its exit code after the report has been finished.
int runCommand(const tCommandLine& line, iReport& report, bool json) {
  const tCommandDescription& command = *line.command;
  const std::string topic = commandName(command);
  try {
    // Whatever the command, no output of it replaces a file of the boards' state.
    protectFromOutputs(namedStateDirectory(line.arguments));
    std::unique_ptr<tSimulatedBoards> boards;
    if ((command.traits & kUsesBoards) != 0) {
      boards = chooseBoards(line.arguments);
    } else {
      tSimulatedBoards::leaveOutEnvironmentBoards();
    }
    tCommandContext context(command, line.arguments, report, boards.get());
    context.allowProgress(!json && isTerminal(stderr));
    command.run(context);
    if (boards) boards->save();
    // Output that could not be written is reported once, as the tool ends.
    if (!report.healthy()) return kExitError;
    return context.exitCode();
  } catch (const tUsageError& error) {
    printUsageError(error.what(), error.helpTopic().empty() ? topic : error.helpTopic());
    report.error("usage", error.what());
    return kExitUsage;
  } catch (const tToolError& error) {
    printMessage(error.what());
    report.error("tool", error.what());
  } catch (const std::bad_alloc&) {
    std::fputs("kqvyrbd: not enough memory for this request\n", stderr);
    report.error("tool", "not enough memory for this request");
  } catch (const std::exception& error) {
    printMessage(error.what());
    report.error("tool", error.what());
  }
  return kExitError;
}

std::unique_ptr<iReport> makeReport(const tCommandLine& line, bool json, bool dataOnStdout) {
  if (!json) return makeTextReport(dataOnStdout ? stderr : stdout);
  const std::string name = commandName(*line.command);
  if ((line.command->traits & kJsonLines) != 0) return makeJsonLinesReport(stdout, name);
  return makeJsonReport(stdout, name);
}

// kqvyrbd --generate bash|zsh|fish|powershell|man [FILE]: the document on stdout or in FILE.
int generateDocument(std::string_view kind, const char* path) {
  if (!isShellDocument(kind)) {
    std::fprintf(stderr, "kqvyrbd: %s takes bash, zsh, fish or man, and optionally a file\n",
                 std::string(kGenerateOption).c_str());
    return kExitUsage;
  }
  if (path == nullptr) {
    errno = 0;
    writeShellDocument(stdout, kind);
    return finishStandardOutput(kExitSuccess, errno);
  }
  std::FILE* out = openFile(path, "w");
  if (out == nullptr) {
    printMessage(std::string("cannot write '") + path + "': " + std::strerror(errno));
    return kExitError;
  }
  const bool written = writeShellDocument(out, kind);
  const int error = errno;
  if (std::fclose(out) == 0 && written) return kExitSuccess;
  printMessage(std::string("cannot write '") + path + "': " + std::strerror(error));
  return kExitError;
}

int run(int argc, const char* const* argv) {
  if ((argc == 3 || argc == 4) && argv[1] == kGenerateOption) {
    return generateDocument(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  tCommandLine line;
  try {
    line = parseCommandLine(argc, argv);
  } catch (const tCommandLineError& error) {
    return refuseCommandLine(error, error.json());
  }
  const bool json = line.arguments.has(opt::kJson);
  // From the moment a key source is named, no crash dump holds what it gives.
  for (const auto& source : kKeyOptions) {
    if (line.arguments.has(*source.option)) keepKeysOutOfCrashDumps();
  }
  if (line.version) {
    const tLibraryVersion library = loadedLibraryVersion();
    std::printf("kqvyrbd %s\nkqVyrBDu library %s (%s)\n", KQVYRBD_TOOL_VERSION,
                library.version.empty() ? "of unknown version" : library.version.c_str(),
                library.file.empty() ? "file not known" : library.file.c_str());
    return finishStandardOutput(kExitSuccess);
  }
  if (line.help) {
    printHelp(stdout, line);
    return finishStandardOutput(kExitSuccess);
  }
  // Data for stdout leaves stdout to the data: the report goes to stderr then.
  const auto out = line.arguments.text(opt::kOut);
  const bool dataOnStdout = out && namesStandardOutput(*out);
  if (dataOnStdout && json) {
    return refuseCommandLine(
        tUsageError("--out - and --json both want stdout; write the data to a file",
                    commandName(*line.command)),
        json);
  }
  const auto report = makeReport(line, json, dataOnStdout);
  const int exitCode = runCommand(line, *report, json);
  errno = 0;
  report->finish(exitCode);
  return finishStandardOutput(exitCode, errno);
}

}  // namespace
}  // namespace kqvexilbdu::tool

namespace kqvexilbdu::tool {
namespace {

int start(int argc, const char* const* argv) {
  prepareStandardStreams();
  setShownCharset(localeShowsUtf8() ? eShownCharset::kUtf8 : eShownCharset::kAscii);
  installInterruptHandler();
  try {
    return run(argc, argv);
  } catch (...) {
    // Only a failure to print can land here; the commands catch their own.
    std::fputs("kqvyrbd: unexpected failure\n", stderr);
    return kExitError;
  }
}

}  // namespace
}  // namespace kqvexilbdu::tool

#if defined(_WIN32)
// Windows keeps the command line in UTF-16; main's argv would spell it in the ANSI code
// page, which has no spelling for most names outside its script (outΩ.bin would become
// outO.bin). The tool takes it in UTF-8, as on Linux.
int wmain(int argc, wchar_t** argv) {
  using namespace kqvexilbdu::tool;
  std::vector<std::string> arguments;
  try {
    arguments = utf8Arguments(argc, argv);
  } catch (const tUsageError& error) {
    prepareStandardStreams();
    std::fprintf(stderr, "kqvyrbd: %s\n", error.what());
    return kExitUsage;
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return start(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return kqvexilbdu::tool::start(argc, argv); }
#endif
