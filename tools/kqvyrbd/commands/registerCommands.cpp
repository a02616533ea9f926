// bar read and bar write: one 32-bit register at a time.
#include "kqVyrBDu.h"
#include "tools/kqvyrbd/board/commandContext.h"
#include "tools/kqvyrbd/cli/commands.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tOptionDescription kBarReadOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "the register's offset"},
};

constexpr tOptionDescription kBarWriteOptions[] = {
    {&opt::kOffset, eOptionKind::kRequired, "the register's offset"},
    {&opt::kValue, eOptionKind::kRequired, "the 32-bit value to write"},
};

void runBarRead(tCommandContext& context) {
  const uint32_t offset = context.arguments().number32(opt::kOffset);
  const auto rin = context.selectBoard();
  if (!rin) return;
  uint32_t value = 0;
  const int32_t status = kqVyrBD_readBar32(*rin, offset, &value);
  context.report().field("offset", tValue::hex(offset, 3));
  // A failed read gave no value: showing the buffer's 0 would look like a register's.
  context.report().field("value", status < 0 ? tValue::none() : tValue::hex(value));
  context.reportStatus(status);
}

void runBarWrite(tCommandContext& context) {
  const uint32_t offset = context.arguments().number32(opt::kOffset);
  const uint32_t value = context.arguments().number32(opt::kValue);
  tKey key;
  context.readKey(key);
  const auto rin = context.selectBoard();
  if (!rin) return;
  const int32_t status = kqVyrBD_writeBar32(*rin, offset, value, key.text());
  context.report().field("offset", tValue::hex(offset, 3));
  context.report().field("value", tValue::hex(value));
  context.reportStatus(status);
}

}  // namespace

const tCommandDescription kBarReadCommand = {
    "bar",
    "read",
    "read a 32-bit register",
    "Reads the register at offset O. On a simulated board: 0x000 board id, 0x004 firmware,\n"
    "0x008 RIN, 0x00C/0x010 serial number, 0x014 status, 0x018 shutdown threshold, 0x01C CPLD\n"
    "version, 0x020 image source (0 factory, 1 flash, 2 SDRAM), 0x024 image version,\n"
    "0x028 reconfigurations, 0x02C requests answered, 0x040-0x07C scratch registers,\n"
    "0x100 sensor faults (0: none; see sim/README.md). A read that fails shows no value.\n\n"
    "Example:\n  kqvyrbd bar read --rin 1 --offset 0x20",
    kBarReadOptions,
    kUsesBoards | kSelectsBoard,
    runBarRead};

const tCommandDescription kBarWriteCommand = {
    "bar",
    "write",
    "write a 32-bit register",
    "Writes V to the register at offset O. A simulated board accepts writes to its scratch\n"
    "registers 0x040 to 0x07C and to its sensor-fault register 0x100 only, whose bits make\n"
    "its sensors fail as sim/README.md describes.\n\n"
    "Example:\n  kqvyrbd bar write --rin 1 --offset 0x40 --value 0xCAFEF00D --key-env BOARD_KEY",
    kBarWriteOptions,
    kUsesBoards | kSelectsBoard | kNeedsKey,
    runBarWrite};

}  // namespace kqvexilbdu::tool
