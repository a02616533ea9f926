// The commands, each defined beside the code that runs it.
#pragma once

#include "tools/kqvyrbd/cli/commandDescription.h"

namespace kqvexilbdu::tool {

extern const tCommandDescription kListCommand;
extern const tCommandDescription kRinCommand;
extern const tCommandDescription kInfoCommand;
extern const tCommandDescription kSensorsCommand;
extern const tCommandDescription kMonitorCommand;
extern const tCommandDescription kTopCommand;
extern const tCommandDescription kExporterCommand;
extern const tCommandDescription kTempCommand;
extern const tCommandDescription kPowerCommand;
extern const tCommandDescription kFreqCommand;
extern const tCommandDescription kThresholdCommand;
extern const tCommandDescription kBarReadCommand;
extern const tCommandDescription kBarWriteCommand;
extern const tCommandDescription kSdramReadCommand;
extern const tCommandDescription kSdramWriteCommand;
extern const tCommandDescription kStreamReadCommand;
extern const tCommandDescription kStreamWriteCommand;
extern const tCommandDescription kFlashReadCommand;
extern const tCommandDescription kFlashWriteCommand;
extern const tCommandDescription kFlashClearCommand;
extern const tCommandDescription kFlashUpdateCommand;
extern const tCommandDescription kCpldProgramCommand;
extern const tCommandDescription kFpgaLoadCommand;
extern const tCommandDescription kReconfigureFlashCommand;
extern const tCommandDescription kReconfigureSdramCommand;
extern const tCommandDescription kImageMakeCommand;
extern const tCommandDescription kValidateCommand;
extern const tCommandDescription kDemoCommand;
extern const tCommandDescription kSimFaultAddCommand;
extern const tCommandDescription kSimFaultListCommand;
extern const tCommandDescription kSimFaultRemoveCommand;
extern const tCommandDescription kSimFaultClearCommand;
extern const tCommandDescription kSimUnplugCommand;
extern const tCommandDescription kSimPlugCommand;
extern const tCommandDescription kSimResetCommand;

}  // namespace kqvexilbdu::tool
