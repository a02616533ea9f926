#include "tools/kqvyrbd/library/simulatedFaults.h"

#include "base/text/environmentText.h"
#include "sim/environment/simulationSetting.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {

emu::tFaultControl openSimulatedFaults(const std::string& directory) {
  emu::tFaultControl control;
  std::string error;
  if (!control.open(directory, error)) throw tToolError(error);
  return control;
}

std::string environmentStateDirectory() {
  const auto variable = emu::environmentText(emu::kSimDirectoryVariable);
  return variable.wellFormed ? variable.text : std::string();
}

}  // namespace kqvexilbdu::tool
