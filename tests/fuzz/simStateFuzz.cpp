// A simulated board's state directory as --sim-dir loads it. The input holds the files of
// board 1's directory, each as a 16-bit little-endian length and its bytes, in the order of
// kStateFiles. A state that loads is fine; one that is refused must be refused with a
// message and left exactly as it was.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tests/fuzz/fuzzInput.h"
#include "tests/sim/stateSnapshot.h"

namespace kqvexilbdu::fuzz {
namespace {

namespace fs = std::filesystem;

// The files of a board's state directory, those of the earlier format (which is converted
// when loaded) among them.
constexpr const char* kStateFiles[] = {"board.txt", "sdram.pages", "flash.pages", "sdram.memory",
                                       "flash.memory"};

// A folder of the process's own, removed when the process ends.
class tScratchDirectory {
 public:
  tScratchDirectory()
      : path_(fs::temp_directory_path() / ("kqvyrbd-fuzz-sim-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~tScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const noexcept { return path_; }

 private:
  fs::path path_;
};

const fs::path& stateDirectory() {
  static const tScratchDirectory directory;
  return directory.path();
}

}  // namespace

void fuzzOne(tFuzzInput& input) {
  const fs::path& root = stateDirectory();
  fs::remove_all(root);
  const fs::path board = root / "board1";
  fs::create_directories(board);
  for (const char* name : kStateFiles) {
    const auto length = input.take<uint16_t>();
    const std::string bytes = input.takeBytes(length);
    if (bytes.empty() && length == 0) continue;  // the file is absent
    std::ofstream(board / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The board's own files; the directory's lock file is no part of its state.
  const auto before = emu::test::snapshotOf(board);
  try {
    emu::tSimulatedSystem system(1, root.string(), emu::simulatedBoardKeyDigest());
  } catch (const std::runtime_error& error) {
    if (std::string(error.what()).empty()) fail("a state was refused without a message");
    if (emu::test::snapshotOf(board) != before) fail("a refused state was changed:", error.what());
  }
}

}  // namespace kqvexilbdu::fuzz
