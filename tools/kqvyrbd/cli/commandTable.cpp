#include "tools/kqvyrbd/cli/commandTable.h"

#include <iterator>

#include "tools/kqvyrbd/cli/commands.h"

namespace kqvexilbdu::tool {
namespace {

const tCommandDescription* const kCommands[] = {
    &kListCommand,
    &kRinCommand,
    &kInfoCommand,
    &kSensorsCommand,
    &kValidateCommand,
    &kMonitorCommand,
    &kTopCommand,
    &kExporterCommand,
    &kTempCommand,
    &kPowerCommand,
    &kFreqCommand,
    &kThresholdCommand,
    &kBarReadCommand,
    &kBarWriteCommand,
    &kSdramReadCommand,
    &kSdramWriteCommand,
    &kStreamReadCommand,
    &kStreamWriteCommand,
    &kFlashReadCommand,
    &kFlashWriteCommand,
    &kFlashClearCommand,
    &kFlashUpdateCommand,
    &kCpldProgramCommand,
    &kFpgaLoadCommand,
    &kReconfigureFlashCommand,
    &kReconfigureSdramCommand,
    &kImageMakeCommand,
    &kSimFaultAddCommand,
    &kSimFaultListCommand,
    &kSimFaultRemoveCommand,
    &kSimFaultClearCommand,
    &kSimUnplugCommand,
    &kSimPlugCommand,
    &kSimResetCommand,
    &kDemoCommand,
};

constexpr tGroupDescription kGroups[] = {
    {"bar", "read and write 32-bit registers behind the board's BAR"},
    {"sdram", "read and write the board's SDRAM"},
    {"stream", "read and write a byte stream of the driver"},
    {"flash", "read, write, clear and update the board's flash"},
    {"cpld", "program the board's CPLD"},
    {"fpga", "write an FPGA image into the board's SDRAM"},
    {"reconfigure", "reconfigure the board's PCIe device from flash or from SDRAM"},
    {"image", "make image files for simulated boards"},
    {"sim", "script faults of simulated boards: rules, unplug, plug, reset"},
};

}  // namespace

std::span<const tCommandDescription* const> allCommands() { return kCommands; }
std::span<const tGroupDescription> allGroups() { return kGroups; }

const tGroupDescription* findGroup(std::string_view word) {
  for (const auto& group : kGroups) {
    if (word == group.group) return &group;
  }
  return nullptr;
}

const tCommandDescription* findCommand(std::string_view group, std::string_view action) {
  for (const auto* command : kCommands) {
    if (group != command->group) continue;
    const std::string_view own = command->action != nullptr ? command->action : "";
    if (own == action) return command;
  }
  return nullptr;
}

}  // namespace kqvexilbdu::tool
