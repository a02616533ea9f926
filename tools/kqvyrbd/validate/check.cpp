#include "tools/kqvyrbd/validate/check.h"

#include <iterator>

#include "tools/kqvyrbd/validate/checks.h"

namespace kqvexilbdu::tool {
namespace {

constexpr tCheck kChecks[] = {
    {"selection", checkSelection},
    {"identity", checkIdentity},
    {"temperature", checkTemperature},
    {"power", checkPower},
    {"frequency", checkFrequency},
    {"thermal", checkThermal},
    {"sensor faults", checkSensorFaults},
    {"sdram", checkSdram},
    {"flash", checkFlash},
};

}  // namespace

std::span<const tCheck> allChecks() { return kChecks; }

const char* verdictName(eVerdict verdict) noexcept {
  switch (verdict) {
    case eVerdict::kPass:
      return "PASS";
    case eVerdict::kWarn:
      return "WARN";
    case eVerdict::kFail:
      return "FAIL";
    case eVerdict::kSkip:
      break;
  }
  return "SKIP";
}

eVerdict worseVerdict(eVerdict a, eVerdict b) noexcept {
  auto rank = [](eVerdict verdict) {
    switch (verdict) {
      case eVerdict::kSkip:
        return 0;
      case eVerdict::kPass:
        return 1;
      case eVerdict::kWarn:
        return 2;
      case eVerdict::kFail:
        break;
    }
    return 3;
  };
  return rank(a) >= rank(b) ? a : b;
}

tCheckResult passed(std::string measured) { return {eVerdict::kPass, std::move(measured), {}, {}}; }
tCheckResult warned(std::string measured) { return {eVerdict::kWarn, std::move(measured), {}, {}}; }
tCheckResult failed(std::string measured) { return {eVerdict::kFail, std::move(measured), {}, {}}; }
tCheckResult skipped(std::string measured) {
  return {eVerdict::kSkip, std::move(measured), {}, {}};
}

}  // namespace kqvexilbdu::tool
