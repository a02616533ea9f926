// The commands, each defined beside the code that runs it.
#pragma once

#include "tools/kqvyrbd/commandSpec.h"

namespace kqvexilbdu::tool {

extern const tCommandSpec kListCommand;
extern const tCommandSpec kRinCommand;
extern const tCommandSpec kSensorsCommand;
extern const tCommandSpec kMonitorCommand;
extern const tCommandSpec kTempCommand;
extern const tCommandSpec kPowerCommand;
extern const tCommandSpec kFreqCommand;
extern const tCommandSpec kThresholdCommand;
extern const tCommandSpec kBarReadCommand;
extern const tCommandSpec kBarWriteCommand;
extern const tCommandSpec kSdramReadCommand;
extern const tCommandSpec kSdramWriteCommand;
extern const tCommandSpec kStreamReadCommand;
extern const tCommandSpec kStreamWriteCommand;
extern const tCommandSpec kFlashReadCommand;
extern const tCommandSpec kFlashWriteCommand;
extern const tCommandSpec kFlashClearCommand;
extern const tCommandSpec kCpldProgramCommand;
extern const tCommandSpec kFpgaLoadCommand;
extern const tCommandSpec kReconfigureFlashCommand;
extern const tCommandSpec kReconfigureSdramCommand;
extern const tCommandSpec kImageMakeCommand;
extern const tCommandSpec kDemoCommand;

}  // namespace kqvexilbdu::tool
