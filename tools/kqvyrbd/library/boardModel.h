// The board a command works on, as far as the tool knows its inside. A simulated board's
// map is the simulation's own: its registers, memories and limits, and the format of the
// images it loads. A board of the machine has its firmware's
// map, which the tool does not know: the model answers "not known" (nothing), and the
// board's driver checks what it must.
//
// The rest of the tool reaches the simulation's board map only here; what only a
// simulated board has (the registers that validate, top and the exporter read) is named
// by the map itself, emu::board.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/hardware/boardMap.h"
#include "sim/hardware/imageFormat.h"

namespace kqvexilbdu::tool {

class tSimulatedBoards;

// A memory of the simulated board that a transfer must fit in: its name and size.
struct tBoardMemory {
  const char* name;  // "SDRAM", "flash bank"
  uint64_t size;
};

// What each kind of transfer must fit in on a simulated board; every command that sends or
// reads bulk data checks its sizes against one of these before anything is sent.
inline constexpr tBoardMemory kSdram = {"SDRAM", emu::board::kSdramSize};
inline constexpr tBoardMemory kFlashBank = {"flash bank", emu::board::kFlashBankSize};
inline constexpr tBoardMemory kFpgaImageRegion = {"SDRAM image region at 0x18000000",
                                                  emu::board::kFpgaImageRegionSize};
inline constexpr tBoardMemory kCpldData = {"CPLD", emu::board::kCpldMaxLength};

class tBoardModel {
 public:
  // The model of the boards a command works on: the simulated map for simulated boards
  // (`boards` given), nothing known for the machine's.
  static constexpr tBoardModel of(const tSimulatedBoards* boards) noexcept {
    return tBoardModel(boards != nullptr);
  }

  // Whether the board's map is known: its registers can be read by their meaning.
  constexpr bool known() const noexcept { return known_; }
  // The size of `memory` on this board, not known for a real board.
  constexpr std::optional<uint64_t> sizeOf(const tBoardMemory& memory) const noexcept {
    return known_ ? std::optional<uint64_t>(memory.size) : std::nullopt;
  }
  // The number of flash banks, not known for a real board.
  constexpr std::optional<uint32_t> flashBankCount() const noexcept {
    return known_ ? std::optional<uint32_t>(emu::board::kFlashBankCount) : std::nullopt;
  }

 private:
  constexpr explicit tBoardModel(bool known) noexcept : known_(known) {}
  bool known_;
};

}  // namespace kqvexilbdu::tool
