// Every option the tool knows, once: its name, the type of its value and the word its help
// shows for the value. A command lists the options it takes (tOptionDescription) by these
// objects, and its code asks the parsed line for them by the same objects
// (`arguments.number32(opt::kOffset)`), so that a name is spelt in one place only.
#pragma once

#include <span>
#include <string_view>

namespace kqvexilbdu::tool {

enum class eValueType {
  kSwitch,     // no value
  kNumber,     // 42, 0x2A
  kSize,       // a number that may end in K or M: sizes, addresses, offsets
  kText,       // a word the shell cannot guess
  kChoice,     // one of the option's `choices`
  kFile,       // a file name; '-' is stdin or stdout where the help says so
  kDirectory,  // a directory name
  kRin,        // a RIN of the boards `kqvyrbd list` shows
  kSerial,     // a serial number of those boards
  kVariable,   // the name of an environment variable
};

struct tOption {
  const char* name;  // "--address"
  eValueType type;
  const char* value = nullptr;  // "A" in the help; null for a switch
  std::span<const std::string_view> choices = {};

  constexpr bool isSwitch() const { return type == eValueType::kSwitch; }
};

inline constexpr std::string_view kSensorChoices[] = {"temperature", "power", "frequency"};
inline constexpr std::string_view kImageKindChoices[] = {"fpga", "cpld"};
inline constexpr std::string_view kFaultStepChoices[] = {"enumeration", "open", "ioctl"};

namespace opt {

// The tool's own.
inline constexpr tOption kJson{"--json", eValueType::kSwitch};
inline constexpr tOption kSimulate{"--simulate", eValueType::kNumber, "N"};
inline constexpr tOption kSimDir{"--sim-dir", eValueType::kDirectory, "DIR"};
inline constexpr tOption kHelp{"--help", eValueType::kSwitch};
inline constexpr tOption kVersion{"--version", eValueType::kSwitch};

// The board a command works on, and the key of a command that changes it.
inline constexpr tOption kRin{"--rin", eValueType::kRin, "N"};
inline constexpr tOption kRinList{"--rin", eValueType::kText, "LIST"};
inline constexpr tOption kSerial{"--serial", eValueType::kSerial, "S"};
inline constexpr tOption kKeyFile{"--key-file", eValueType::kFile, "FILE"};
inline constexpr tOption kKeyEnv{"--key-env", eValueType::kVariable, "NAME"};
inline constexpr tOption kKeyPrompt{"--key-prompt", eValueType::kSwitch};

// Places and sizes.
inline constexpr tOption kAddress{"--address", eValueType::kSize, "A"};
inline constexpr tOption kOffset{"--offset", eValueType::kSize, "O"};
inline constexpr tOption kLength{"--length", eValueType::kSize, "L"};
inline constexpr tOption kBank{"--bank", eValueType::kNumber, "B"};
inline constexpr tOption kSize{"--size", eValueType::kSize, "N"};
inline constexpr tOption kSdramAddress{"--sdram-address", eValueType::kSize, "A"};
inline constexpr tOption kSdramLength{"--sdram-length", eValueType::kSize, "L"};

// Files.
inline constexpr tOption kIn{"--in", eValueType::kFile, "FILE"};
inline constexpr tOption kOut{"--out", eValueType::kFile, "FILE"};
inline constexpr tOption kTextfile{"--textfile", eValueType::kFile, "FILE"};

// Values sent to the board.
inline constexpr tOption kValue{"--value", eValueType::kNumber, "V"};
inline constexpr tOption kThresholdValue{"--value", eValueType::kNumber, "T"};
inline constexpr tOption kFlag{"--flag", eValueType::kNumber, "F"};
inline constexpr tOption kFlag2{"--flag2", eValueType::kNumber, "F"};
inline constexpr tOption kParam1{"--param1", eValueType::kNumber, "P"};
inline constexpr tOption kParam2{"--param2", eValueType::kNumber, "P"};
inline constexpr tOption kParam3{"--param3", eValueType::kNumber, "P"};
inline constexpr tOption kImageVersion{"--image-version", eValueType::kNumber, "V"};
inline constexpr tOption kKind{"--kind", eValueType::kChoice, "K", kImageKindChoices};

// Readings.
inline constexpr tOption kChannel{"--channel", eValueType::kNumber, "C"};
inline constexpr tOption kSensor{"--sensor", eValueType::kChoice, "S", kSensorChoices};

// Time and repetition.
inline constexpr tOption kInterval{"--interval", eValueType::kNumber, "MS"};
inline constexpr tOption kCount{"--count", eValueType::kNumber, "N"};
inline constexpr tOption kTimeout{"--timeout", eValueType::kNumber, "MS"};
inline constexpr tOption kClientTimeout{"--client-timeout", eValueType::kNumber, "MS"};
inline constexpr tOption kListen{"--listen", eValueType::kText, "ADDR:PORT"};

// Switches of single commands.
inline constexpr tOption kVerify{"--verify", eValueType::kSwitch};
inline constexpr tOption kNoVerify{"--no-verify", eValueType::kSwitch};
inline constexpr tOption kNoWait{"--no-wait", eValueType::kSwitch};
inline constexpr tOption kDestructive{"--destructive", eValueType::kSwitch};
inline constexpr tOption kYes{"--yes", eValueType::kSwitch};

// Scripted faults of simulated boards (sim fault add, sim unplug).
inline constexpr tOption kRequest{"--request", eValueType::kText, "NAME"};
inline constexpr tOption kStatus{"--status", eValueType::kText, "CODE"};
inline constexpr tOption kWin32Error{"--win32-error", eValueType::kNumber, "E"};
inline constexpr tOption kStep{"--step", eValueType::kChoice, "STEP", kFaultStepChoices};
inline constexpr tOption kDelayMs{"--delay-ms", eValueType::kNumber, "D"};
inline constexpr tOption kPending{"--pending", eValueType::kSwitch};
inline constexpr tOption kUnplug{"--unplug", eValueType::kSwitch};
inline constexpr tOption kForMs{"--for-ms", eValueType::kNumber, "T"};
inline constexpr tOption kSensorFaults{"--sensor-faults", eValueType::kNumber, "BITS"};
inline constexpr tOption kThermalShutdown{"--thermal-shutdown", eValueType::kSwitch};
inline constexpr tOption kAfter{"--after", eValueType::kNumber, "N"};
inline constexpr tOption kTimes{"--times", eValueType::kNumber, "M"};
inline constexpr tOption kProbability{"--probability", eValueType::kText, "P"};
inline constexpr tOption kSeed{"--seed", eValueType::kNumber, "S"};
inline constexpr tOption kRuleId{"--id", eValueType::kNumber, "N"};

}  // namespace opt
}  // namespace kqvexilbdu::tool
