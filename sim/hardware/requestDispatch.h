// Answers one request of the driver interface iVexilBD on a simulated board: reads the
// request's input structure, runs the board's operation and writes the reply structure
// with the operation's results and its driver status in `statusOut`.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/kqvexilbdk/requests.h"
#include "sim/hardware/tBoardHardware.h"

namespace kqvexilbdu::emu {

// `input` and `output` have exactly the lengths of the slot's entry in
// kVexilRequestTable (the caller checked them). Returns the driver status.
int32_t answerVexilRequest(tBoardHardware& hardware, eVexilSlot slot,
                           std::span<const uint8_t> input, std::span<uint8_t> output);

}  // namespace kqvexilbdu::emu
