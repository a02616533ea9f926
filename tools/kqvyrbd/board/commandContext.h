// What a running command works with: its arguments, its report, the boards, and the worst
// status of the library calls it made, from which the exit code follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/kqvyrbd/board/dataFiles.h"
#include "tools/kqvyrbd/board/keySource.h"
#include "tools/kqvyrbd/cli/arguments.h"
#include "tools/kqvyrbd/exitCodes.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/library/simulatedBoards.h"
#include "tools/kqvyrbd/output/report.h"

namespace kqvexilbdu::tool {

// Reads without --out show their bytes as a dump, up to this many.
inline constexpr uint32_t kMaxDumpLength = 4096;

// A zeroed buffer for data the board fills. It comes from calloc, which maps large blocks
// lazily, so a read of a large length costs memory only where the driver writes; a length
// the board refuses costs nothing. Throws tToolError when there is not enough memory.
class tReadBuffer {
 public:
  explicit tReadBuffer(uint32_t length);
  uint8_t* data() noexcept { return bytes_.get(); }
  // The first `count` bytes (at most the buffer's length).
  std::span<const uint8_t> first(size_t count) const noexcept {
    return {bytes_.get(), std::min(count, length_)};
  }

 private:
  struct tFree {
    void operator()(uint8_t* bytes) const noexcept { std::free(bytes); }
  };
  std::unique_ptr<uint8_t, tFree> bytes_;
  size_t length_;
};

// What a command that sends a file to the board gathers before it calls the library: the
// data (--in), the key, and the board.
struct tUpload {
  std::optional<tInputData> input;
  tKey key;
  uint32_t rin = 0;

  // The whole input at once, for the calls that take it in one piece.
  std::span<const uint8_t> whole() { return input->whole(); }
};

class tCommandContext {
 public:
  tCommandContext(const tCommandDescription& command, const tArguments& arguments, iReport& report,
                  tSimulatedBoards* boards)
      : command_(command), arguments_(arguments), report_(report), boards_(boards) {}

  const tCommandDescription& command() const noexcept { return command_; }
  const tArguments& arguments() const noexcept { return arguments_; }
  iReport& report() noexcept { return report_; }
  // The simulated boards, or null when the command works on the machine's boards.
  const tSimulatedBoards* simulatedBoards() const noexcept { return boards_; }
  // What the tool knows of the boards' map: the simulated one, or nothing for the machine's.
  tBoardModel boardModel() const noexcept { return tBoardModel::of(boards_); }

  // The board the command names: --rin as given, the RIN that the library finds for
  // --serial, or with neither the only board there is (several are a usage error that
  // lists their RINs). Reports it unless `quiet`; nothing when the search failed (its
  // status is reported).
  std::optional<uint32_t> selectBoard(bool quiet = false);

  // Reports `code` as the field `name` and counts it towards the exit code.
  void reportStatus(int32_t code, std::string_view name = "status");
  // Counts `code` towards the exit code without reporting it.
  void noteStatus(int32_t code) noexcept;
  int32_t worstStatus() const noexcept { return worst_; }
  // A command that judges its results itself (validate) raises the exit code to at least
  // `exitCode`, whatever its calls answered.
  void raiseExitCode(int exitCode) noexcept { exitFloor_ = std::max(exitFloor_, exitCode); }
  // The worst status's exit code, or the raised one when that is worse.
  int exitCode() const noexcept { return std::max(exitCodeForStatus(worst_), exitFloor_); }

  void readKey(tKey& key) const;
  // Fills `upload` in the order that keeps the board untouched until the command line has
  // been checked (the input first, unless the command opened it already); false when the
  // board could not be found (its status is reported).
  bool prepareUpload(tUpload& upload);
  // Opens the data of --in: at least one byte, at most what one call takes (4 GiB - 1) or,
  // given a memory of simulated boards, what fits in it.
  void openInput(std::optional<tInputData>& input) const;
  void openInput(std::optional<tInputData>& input, const tBoardMemory& memory) const;
  // A tUsageError (exit 3) when `length` bytes at `address` do not fit in a simulated board's
  // memory, naming its size; nothing is sent then, so a transfer in chunks never stops part way at
  // the end of the memory. A real board's memory is its driver's to check: for it only the
  // 32-bit addresses of the library's calls apply (checkAddresses).
  void checkFits(const tBoardMemory& memory, uint64_t address, uint64_t length) const;

  // Progress lines on stderr are for a person at a terminal: never with --json, never when
  // stderr is not a terminal.
  void allowProgress(bool allowed) noexcept { progressAllowed_ = allowed; }
  bool progressAllowed() const noexcept { return progressAllowed_; }
  // A usage error when a read of `length` bytes has nowhere to go: without --out it is shown
  // as a dump, which is limited to kMaxDumpLength.
  void checkReadDestination(uint64_t length) const;

 private:
  const tCommandDescription& command_;
  std::optional<uint32_t> onlyBoard(bool quiet);
  std::optional<uint32_t> findBoard(bool quiet);
  // A tUsageError when the range passes the end of the library's 32-bit addresses, where the
  // address of a later chunk would wrap.
  void checkAddresses(uint64_t address, uint64_t length) const;

  const tArguments& arguments_;
  iReport& report_;
  tSimulatedBoards* boards_;
  int32_t worst_ = 0;
  std::optional<uint32_t> selected_;  // the board selectBoard found, for the notes of a status
  int exitFloor_ = 0;
  bool progressAllowed_ = false;
};

}  // namespace kqvexilbdu::tool
