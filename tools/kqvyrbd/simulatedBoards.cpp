#include "tools/kqvyrbd/simulatedBoards.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "sim/simulatedKey.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockFileName = ".kqvyrbd.lock";

// Boards 1..N that have a saved state in `directory`.
unsigned savedBoardCount(const std::string& directory) {
  unsigned count = 0;
  std::error_code error;
  while (count < kMaxBoardCount &&
         fs::exists(fs::path(directory) / ("board" + std::to_string(count + 1)) / "board.txt",
                    error)) {
    ++count;
  }
  return count;
}

int lockDirectory(const std::string& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    throw tToolError("cannot make the state directory '" + directory + "': " + error.message());
  }
  const std::string lockPath = (fs::path(directory) / kLockFileName).string();
  const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    throw tToolError("cannot open '" + lockPath + "': " + std::strerror(errno));
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    ::close(descriptor);
    if (lockError == EWOULDBLOCK) {
      throw tToolError("the simulated boards in '" + directory +
                       "' are in use by another kqvyrbd; try again when it has finished");
    }
    throw tToolError("cannot lock '" + lockPath + "': " + std::strerror(lockError));
  }
  return descriptor;
}

}  // namespace

tSimulatedBoards::tSimulatedBoards(const tArguments& arguments)
    : directory_(arguments.text("--sim-dir").value_or("")) {
  if (arguments.has("--sim-dir") && directory_.empty()) {
    throw tUsageError("--sim-dir needs a directory name");
  }
  unsigned count = static_cast<unsigned>(
      arguments.number("--simulate", kMaxBoardCount, eNumberStyle::kPlain, kDefaultBoardCount));
  if (!directory_.empty()) {
    lockDescriptor_ = lockDirectory(directory_);
    if (!arguments.has("--simulate")) {
      const unsigned saved = savedBoardCount(directory_);
      if (saved != 0) count = saved;
    }
  }
  try {
    system_ =
        std::make_unique<emu::tSimulatedSystem>(count, directory_, emu::simulatedBoardKeyDigest());
  } catch (const std::exception& failure) {
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
    throw tToolError(std::string("cannot set up the simulated boards: ") + failure.what());
  }
}

tSimulatedBoards::~tSimulatedBoards() {
  system_.reset();
  if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

std::vector<tBoardEntry> tSimulatedBoards::boards() const {
  std::vector<tBoardEntry> entries;
  for (size_t index = 0; index < system_->boardCount(); ++index) {
    auto& board = system_->board(index);
    const auto identity = board.identity();
    entries.push_back(
        {static_cast<unsigned>(index + 1), identity.rin, identity.serialNumber, board.isPresent()});
  }
  return entries;
}

std::string tSimulatedBoards::description() const {
  const size_t count = system_->boardCount();
  std::string text = std::to_string(count) + " simulated board" + (count == 1 ? "" : "s");
  return directory_.empty() ? text + " in memory" : text + " in '" + directory_ + "'";
}

void tSimulatedBoards::save() {
  std::string error;
  if (!system_->save(&error)) {
    throw tToolError("cannot save the simulated boards in '" + directory_ + "': " + error);
  }
}

}  // namespace kqvexilbdu::tool
