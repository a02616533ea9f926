// The registers of a simulated board that say what it is and what it runs
// (sim/hardware/boardMap.h), read through the library by `info` and by the watchers (watch/).
#pragma once

#include <cstdint>

#include "tools/kqvyrbd/library/boardModel.h"

namespace kqvexilbdu::tool {

struct tNamedRegister {
  const char* name;
  uint32_t offset;
};

inline constexpr tNamedRegister kIdentityRegisters[] = {
    {"boardId", emu::board::kRegBoardId},
    {"firmwareVersion", emu::board::kRegFirmwareVersion},
    {"cpldVersion", emu::board::kRegCpldVersion},
    {"imageSource", emu::board::kRegImageSource},
    {"imageVersion", emu::board::kRegImageVersion},
    {"reconfigurations", emu::board::kRegReconfigurationCount},
};

}  // namespace kqvexilbdu::tool
