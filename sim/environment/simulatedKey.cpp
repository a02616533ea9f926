/*
 * Takes the environment's key, or the built-in default when that text is empty, and digests the
 * choice for making boards.
 */
#include "sim/environment/simulatedKey.h"

#include "base/text/environmentText.h"
#include "source/user/keyDigest.h"

namespace kqvexilbdu::emu {

std::string simulatedBoardKey() {
  tEnvironmentText key = environmentText(kSimulatedKeyVariable);
  return key.text.empty() ? std::string(kDefaultSimulatedKey) : std::move(key.text);
}

uint32_t simulatedBoardKeyDigest() { return keyDigest(simulatedBoardKey().c_str()); }

}  // namespace kqvexilbdu::emu
