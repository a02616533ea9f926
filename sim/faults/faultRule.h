// One scripted fault: which requests it picks and what they meet instead of the board's
// answer. A rule is one line of the state directory's rule file (faultFile.h), written by
// `kqvyrbd sim fault add`, by kqvyrbd.testing or by hand, for example
//   rule id=1 rin=1 request=readBar32 status=-420008 after=0 times=1
// sim/README.md ("Scripted faults") documents every word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kqvexilbdu::emu {

// The platform step at which a Win32 error is met.
enum class eFaultStep : uint8_t { kEnumeration, kOpen, kControl };

enum class eFaultOutcome : uint8_t {
  kNone,
  kStatus,           // the driver answers `value` (a status code) and does nothing else
  kWin32Error,       // the step `step` fails with the Win32 error `value`
  kDelay,            // the request is answered `value` ms late
  kPending,          // the request stays pending until it is cancelled
  kUnplug,           // the board leaves the bus, for `value` ms (0: until plugged in)
  kSensorFaults,     // the sensor-fault register becomes `value`, then the request runs
  kThermalShutdown,  // the board enters thermal shutdown, then the request runs
};

// kAnyRequest matches every request of the board; the others are the request slots of
// codegen/kqvexilbdk/requestCodes.h (0 to 18).
inline constexpr int kAnyRequest = -1;
// A probability in millionths; kAlways skips the draw.
inline constexpr uint32_t kAlways = 1000000;
inline constexpr unsigned kMostRules = 64;
// The bits a sensor-faults= rule may set: the board's sensor faults (its map says them).
inline constexpr uint32_t kRuleSensorFaultBits = 0x3;

struct tFaultRule {
  uint64_t id = 0;  // unique in its file, never reused by the tool
  std::optional<uint32_t> rin;
  std::optional<uint64_t> serialNumber;
  int request = kAnyRequest;
  uint64_t after = 0;  // matching requests let through first
  uint64_t times = 1;  // matching requests that meet the outcome; 0: until cleared
  uint32_t probability = kAlways;
  uint64_t seed = 0;
  eFaultOutcome outcome = eFaultOutcome::kNone;
  eFaultStep step = eFaultStep::kControl;
  int64_t value = 0;

  bool operator==(const tFaultRule&) const = default;
};

// The request slot of a library function's name, with or without its "kqVyrBD_" prefix
// ("readBar32", "kqVyrBD_readBar32"), kAnyRequest for "any"; nothing for another name.
std::optional<int> requestOfName(std::string_view name);
// The library function's name of a slot ("readBar32"), "any" for kAnyRequest.
std::string requestName(int request);
// Every name requestOfName takes, separated by ", ", for messages and help.
std::string requestNames();

const char* stepName(eFaultStep step);
std::optional<eFaultStep> stepOfName(std::string_view name);
const char* outcomeName(eFaultOutcome outcome);

// Reads one rule line; false with the reason in `error` (the offending word named).
// A rule that names no board, or no outcome, or a Win32 error without its step, is refused.
bool parseFaultRule(std::string_view line, tFaultRule& rule, std::string& error);
// The line of a rule, as parseFaultRule reads it back (without a line end).
std::string formatFaultRule(const tFaultRule& rule);
// A probability in millionths as the rule file spells it ("0.250000").
std::string probabilityText(uint32_t millionths);
// Whether the rule picks the `index`th (from 0) request that matches its board and request:
// past `after`, within `times`, and drawn by its probability from its seed.
bool ruleFires(const tFaultRule& rule, uint64_t index);

}  // namespace kqvexilbdu::emu
